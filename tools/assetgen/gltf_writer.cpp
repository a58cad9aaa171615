/*
 * Turns a GltfDocument into glTF 2.0 JSON text plus the bytes of its one binary buffer. Meshes,
 * animations and skins are walked first, and their numeric data goes through a shared
 * BinaryBuilder that hands back accessor indices for the JSON to quote. Only then are the accessor
 * and buffer view lists turned into text, since they grow until the last append. Each section is
 * built as a list of small JSON strings, and the final block joins them. The buffer bytes are
 * moved out to the caller at the very end, after their size has been written.
 */
#include "gltf_writer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace assetgen {

namespace {

// glTF stores component types and buffer targets as OpenGL enum numbers, so these values are fixed
// by the format and go into the JSON as they are.
constexpr int kFloat = 5126;
constexpr int kUnsignedByte = 5121;
constexpr int kUnsignedShort = 5123;
constexpr int kUnsignedInt = 5125;
constexpr int kArrayBuffer = 34962;
constexpr int kElementArrayBuffer = 34963;

// Describes how to read one buffer view as typed elements. Its position in
// BinaryBuilder::accessors is the index that the JSON refers to, so entries must not be reordered
// or removed.
struct Accessor {
    int bufferView;
    int componentType;
    // Counts whole elements, not floats or bytes: 12 floats read as VEC3 give 4.
    size_t count;
    const char* type;
    // One entry per component, or both empty, in which case the JSON leaves the bounds out.
    std::vector<float> min, max;
};

struct BufferView {
    size_t offset;
    size_t length;
    int target;  // 0: none
};

// Collects the binary buffer together with the tables that describe it. The three vectors only
// grow, so an index returned by an add method stays valid until the document is written.
struct BinaryBuilder {
    std::vector<uint8_t> bytes;
    std::vector<BufferView> views;
    std::vector<Accessor> accessors;

    // Pads the buffer with zeros to a multiple of 4 before copying, because glTF wants data
    // aligned to its component size and 4 covers the widest type used here. Three 16-bit indices
    // take 6 bytes, so the next view starts at offset 8. The padding belongs to no view: the
    // earlier length stays 6.
    int addView(const void* data, size_t length, int target) {
        while (bytes.size() % 4 != 0) bytes.push_back(0);
        size_t offset = bytes.size();
        const uint8_t* p = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + length);
        views.push_back({offset, length, target});
        return static_cast<int>(views.size() - 1);
    }

    // Appends a flat float array as one view with one accessor, and records bounds per component.
    // The number of values should be a multiple of components, as the element count is an integer
    // division. glTF demands bounds for positions and animation times; here every float accessor
    // gets them.
    int addFloats(const std::vector<float>& values, int components, const char* type, int target) {
        int view = addView(values.data(), values.size() * sizeof(float), target);
        Accessor a{view, kFloat, values.size() / components, type, {}, {}};
        a.min.assign(components, std::numeric_limits<float>::max());
        // lowest() is the most negative float. min() would be the smallest positive one and would
        // give a wrong maximum for a component whose values are all negative.
        a.max.assign(components, std::numeric_limits<float>::lowest());
        for (size_t i = 0; i < values.size(); ++i) {
            // Values are interleaved, so the remainder picks the component: with 3 components,
            // value 4 is the y of the second element.
            int c = static_cast<int>(i % components);
            a.min[c] = std::min(a.min[c], values[i]);
            a.max[c] = std::max(a.max[c], values[i]);
        }
        accessors.push_back(a);
        return static_cast<int>(accessors.size() - 1);
    }

    // Joint indices stay as bytes, four per vertex, and the tightly packed u8vec4 array is copied
    // directly. No bounds are recorded.
    int addJoints(const std::vector<glm::u8vec4>& joints) {
        int view = addView(joints.data(), joints.size() * 4, kArrayBuffer);
        accessors.push_back({view, kUnsignedByte, joints.size(), "VEC4", {}, {}});
        return static_cast<int>(accessors.size() - 1);
    }

    // Picks the index width from the vertex count rather than by scanning the indices, so every
    // index must be below vertexCount.
    int addIndices(const std::vector<uint32_t>& indices, size_t vertexCount) {
        int view;
        int type;
        // With 65535 vertices the largest index is 65534. The value 65535 must stay unused in
        // 16-bit indices because glTF reserves it as the primitive restart value.
        if (vertexCount <= 65535) {
            std::vector<uint16_t> shorts(indices.begin(), indices.end());
            view = addView(shorts.data(), shorts.size() * 2, kElementArrayBuffer);
            type = kUnsignedShort;
        } else {
            view = addView(indices.data(), indices.size() * 4, kElementArrayBuffer);
            type = kUnsignedInt;
        }
        accessors.push_back({view, type, indices.size(), "SCALAR", {}, {}});
        return static_cast<int>(accessors.size() - 1);
    }
};

// Wraps the text in quotes and puts a backslash before each quote or backslash, so a"b becomes
// "a\"b" and the string does not end early.
std::string quoted(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string floatList(const float* v, size_t n) {
    std::string out = "[";
    for (size_t i = 0; i < n; ++i) {
        if (i) out += ", ";
        out += formatFloat(v[i]);
    }
    return out + "]";
}

std::string intList(const std::vector<int>& v) {
    std::string out = "[";
    for (size_t i = 0; i < v.size(); ++i) {
        if (i) out += ", ";
        out += std::to_string(v[i]);
    }
    return out + "]";
}

// Joins JSON object texts into an indented array.
std::string array(const std::vector<std::string>& items, const char* indent) {
    // The early return keeps an empty list on one line. Otherwise items sit at the given indent
    // and the closing bracket two columns further left, so indent needs at least two characters.
    if (items.empty()) return "[]";
    std::string out = "[\n";
    for (size_t i = 0; i < items.size(); ++i) {
        out += indent;
        out += items[i];
        out += i + 1 < items.size() ? ",\n" : "\n";
    }
    out += std::string(indent).substr(2);
    return out + "]";
}

// Gives a key and its texture reference without surrounding braces, ready to be placed among other
// members. The index can be a material's image index because texture i always uses image i.
std::string textureInfo(const char* key, int index) {
    return std::string("\"") + key + "\": {\"index\": " + std::to_string(index) + "}";
}

} // namespace

std::string formatFloat(float value) {
    // Negative zero also compares equal to zero, so both are written as plain 0.
    if (value == 0.0f) return "0";
    char text[64];
    // Tries increasing precision until the text parses back to the same float. 0.1f already passes
    // at 6 digits as 0.1, while 1.0f / 3.0f needs 8 and becomes 0.33333334. Nine significant
    // digits are enough for any finite float, so the loop can stop there.
    for (int precision = 6; precision <= 9; ++precision) {
        std::snprintf(text, sizeof(text), "%.*g", precision, static_cast<double>(value));
        if (std::strtof(text, nullptr) == value) break;
    }
    return text;
}

// The order of the sections matters: whatever appends to bin has to run before the accessor and
// view texts are built, and the materials have to run before extensionsUsed is written.
std::string writeGltf(const GltfDocument& doc, const std::string& binUri, std::vector<uint8_t>& binary) {
    BinaryBuilder bin;

    std::vector<std::string> meshTexts;
    for (const GltfMesh& mesh : doc.meshes) {
        std::vector<std::string> prims;
        for (const GltfPrimitive& prim : mesh.primitives) {
            std::vector<float> pos, nrm, uv;
            for (const Vertex& v : prim.part.vertices) {
                pos.insert(pos.end(), {v.position.x, v.position.y, v.position.z});
                nrm.insert(nrm.end(), {v.normal.x, v.normal.y, v.normal.z});
                uv.insert(uv.end(), {v.uv.x, v.uv.y});
            }
            // Texture coordinates only where the material has a texture, tangents only for a
            // normal map.
            const GltfMaterial* mat = prim.material >= 0 ? &doc.materials[static_cast<size_t>(prim.material)] : nullptr;
            bool textured = mat && (mat->color >= 0 || mat->metalRough >= 0 || mat->occlusion >= 0 ||
                                    mat->normal >= 0 || mat->emissive >= 0);
            // A normal map also makes the primitive textured, so tangents never appear without the
            // texture coordinates they are derived from.
            bool normalMapped = mat && mat->normal >= 0;
            int aPos = bin.addFloats(pos, 3, "VEC3", kArrayBuffer);
            int aNrm = bin.addFloats(nrm, 3, "VEC3", kArrayBuffer);
            std::string attributes = "\"POSITION\": " + std::to_string(aPos) + ", \"NORMAL\": " + std::to_string(aNrm);
            if (textured) attributes += ", \"TEXCOORD_0\": " + std::to_string(bin.addFloats(uv, 2, "VEC2", kArrayBuffer));
            if (normalMapped) {
                std::vector<float> tan;
                for (const glm::vec4& t : computeTangents(prim.part)) tan.insert(tan.end(), {t.x, t.y, t.z, t.w});
                attributes += ", \"TANGENT\": " + std::to_string(bin.addFloats(tan, 4, "VEC4", kArrayBuffer));
            }
            // Joints and weights are written as a pair, one entry of each per vertex. The two
            // appends share one expression and may run in either order, but each returned index
            // still names its own accessor.
            if (!prim.joints.empty()) {
                std::vector<float> w;
                for (const glm::vec4& v : prim.weights) w.insert(w.end(), {v.x, v.y, v.z, v.w});
                attributes += ", \"JOINTS_0\": " + std::to_string(bin.addJoints(prim.joints)) +
                              ", \"WEIGHTS_0\": " + std::to_string(bin.addFloats(w, 4, "VEC4", kArrayBuffer));
            }
            std::vector<std::string> targets;
            // Every target becomes its own set of accessors holding displacements from the base
            // mesh, not absolute positions. Their order must match the mesh's default weights and
            // the values of "weights" channels.
            for (const GltfMorphTarget& target : prim.targets) {
                auto flat = [](const std::vector<glm::vec3>& v) {
                    std::vector<float> f;
                    for (const glm::vec3& p : v) f.insert(f.end(), {p.x, p.y, p.z});
                    return f;
                };
                std::string t = "{\"POSITION\": " + std::to_string(bin.addFloats(flat(target.positions), 3, "VEC3", kArrayBuffer));
                if (!target.normals.empty())
                    t += ", \"NORMAL\": " + std::to_string(bin.addFloats(flat(target.normals), 3, "VEC3", kArrayBuffer));
                targets.push_back(t + "}");
            }
            int aIdx = bin.addIndices(prim.part.indices, prim.part.vertices.size());
            std::string text = "{\"attributes\": {" + attributes + "}, \"indices\": " + std::to_string(aIdx) +
                               ", \"material\": " + std::to_string(prim.material) + ", \"mode\": 4";
            if (!targets.empty()) text += ", \"targets\": " + array(targets, "          ");
            prims.push_back(text + "}");
        }
        std::string weights;
        // The text carries its own leading comma, so a mesh without morph weights leaves no stray
        // separator behind.
        if (!mesh.weights.empty()) weights = ",\n      \"weights\": " + floatList(mesh.weights.data(), mesh.weights.size());
        meshTexts.push_back("{\n      \"name\": " + quoted(mesh.name) + ",\n      \"primitives\": " +
                            array(prims, "        ") + weights + "\n    }");
    }

    std::vector<std::string> animTexts;
    for (const GltfAnimation& anim : doc.animations) {
        std::vector<std::string> samplers, channels;
        // Remembers the key times written last, so that neighbouring channels with equal times
        // share one input accessor. The pointer refers into doc, which does not change during the
        // call.
        const std::vector<float>* lastTimes = nullptr;
        int lastInput = -1;
        for (const GltfChannel& ch : anim.channels) {
            int input = lastInput;
            // Compares contents, not addresses, and only with the latest written times. Channels
            // with times A, A, B, A write A, B and A again, so grouping channels by timing keeps
            // the buffer smaller.
            if (!lastTimes || *lastTimes != ch.times) {
                // Target 0 leaves the view's target out of the JSON, as animation data is neither
                // vertex nor index data.
                input = bin.addFloats(ch.times, 1, "SCALAR", 0);
                lastTimes = &ch.times;
                lastInput = input;
            }
            bool rotation = ch.path == "rotation";
            bool weights = ch.path == "weights";
            // Morph weights are plain scalars, one per target and key: 3 keys with 2 targets give
            // 6 elements, while 3 translation keys hold 9 floats but give 3.
            int output = bin.addFloats(ch.values, rotation ? 4 : weights ? 1 : 3,
                                       rotation ? "VEC4" : weights ? "SCALAR" : "VEC3", 0);
            samplers.push_back("{\"input\": " + std::to_string(input) + ", \"interpolation\": \"LINEAR\", \"output\": " +
                               std::to_string(output) + "}");
            // Each channel has its own sampler, the one just pushed, so the index is the current
            // size minus one.
            channels.push_back("{\"sampler\": " + std::to_string(samplers.size() - 1) + ", \"target\": {\"node\": " +
                               std::to_string(ch.node) + ", \"path\": " + quoted(ch.path) + "}}");
        }
        animTexts.push_back("{\n      \"name\": " + quoted(anim.name) + ",\n      \"channels\": " +
                            array(channels, "        ") + ",\n      \"samplers\": " + array(samplers, "        ") +
                            "\n    }");
    }

    std::vector<std::string> skinTexts;
    for (const GltfSkin& s : doc.skins) {
        std::vector<float> m;
        // glm indexes a matrix by column first and glTF stores matrices by column too, so the
        // inner loop runs over rows. The translation ends up in elements 12 to 14 of each group of
        // 16.
        for (const glm::mat4& ibm : s.inverseBindMatrices)
            for (int c = 0; c < 4; ++c)
                for (int r = 0; r < 4; ++r) m.push_back(ibm[c][r]);
        int ibm = bin.addFloats(m, 16, "MAT4", 0);
        skinTexts.push_back("{\"name\": " + quoted(s.name) + ", \"inverseBindMatrices\": " + std::to_string(ibm) +
                            ", \"joints\": " + intList(s.joints) + "}");
    }

    std::vector<std::string> accessorTexts;
    // From here on nothing may be added to bin, or its accessors and views would be missing from
    // these lists while other objects refer to them.
    for (const Accessor& a : bin.accessors) {
        std::string t = "{\"bufferView\": " + std::to_string(a.bufferView) + ", \"componentType\": " +
                        std::to_string(a.componentType) + ", \"count\": " + std::to_string(a.count) +
                        ", \"type\": " + quoted(a.type);
        if (!a.min.empty())
            t += ", \"min\": " + floatList(a.min.data(), a.min.size()) + ", \"max\": " + floatList(a.max.data(), a.max.size());
        accessorTexts.push_back(t + "}");
    }
    std::vector<std::string> viewTexts;
    for (const BufferView& v : bin.views) {
        std::string t = "{\"buffer\": 0, \"byteOffset\": " + std::to_string(v.offset) + ", \"byteLength\": " +
                        std::to_string(v.length);
        if (v.target) t += ", \"target\": " + std::to_string(v.target);
        viewTexts.push_back(t + "}");
    }

    std::vector<std::string> nodeTexts;
    for (const GltfNode& n : doc.nodes) {
        std::string t = "{\"name\": " + quoted(n.name);
        // References default to -1, and index 0 is valid, which is why the tests are >= 0. The
        // optional transforms are written only when set, leaving glTF's identity defaults
        // otherwise.
        if (n.mesh >= 0) t += ", \"mesh\": " + std::to_string(n.mesh);
        if (n.skin >= 0) t += ", \"skin\": " + std::to_string(n.skin);
        if (n.camera >= 0) t += ", \"camera\": " + std::to_string(n.camera);
        if (n.translation) t += ", \"translation\": " + floatList(&n.translation->x, 3);
        if (n.rotation) {
            // Copied by member name because glm can store a quaternion with w first or last,
            // depending on its configuration, while glTF wants x, y, z, w.
            float q[4] = {n.rotation->x, n.rotation->y, n.rotation->z, n.rotation->w};
            t += ", \"rotation\": " + floatList(q, 4);
        }
        if (n.scale) t += ", \"scale\": " + floatList(&n.scale->x, 3);
        if (!n.children.empty()) t += ", \"children\": " + intList(n.children);
        if (n.light >= 0) t += ", \"extensions\": {\"KHR_lights_punctual\": {\"light\": " + std::to_string(n.light) + "}}";
        if (n.refractive) t += ", \"extras\": {\"refractive\": 1}";
        nodeTexts.push_back(t + "}");
    }

    // Listed from the start because the root object always carries the lights extension.
    std::vector<std::string> extensionsUsed = {"KHR_lights_punctual"};
    // Adds a name once, in order of first use, since several materials may share an extension and
    // glTF requires unique entries in this list.
    auto use = [&](const std::string& name) {
        if (std::find(extensionsUsed.begin(), extensionsUsed.end(), name) == extensionsUsed.end())
            extensionsUsed.push_back(name);
    };
    std::vector<std::string> materialTexts;
    for (const GltfMaterial& m : doc.materials) {
        std::vector<std::string> pbr;
        if (m.baseColorFactor != glm::vec4(1.0f)) pbr.push_back("\"baseColorFactor\": " + floatList(&m.baseColorFactor.x, 4));
        if (m.color >= 0) pbr.push_back(textureInfo("baseColorTexture", m.color));
        if (m.metallicFactor != 1.0f) pbr.push_back("\"metallicFactor\": " + formatFloat(m.metallicFactor));
        if (m.roughnessFactor != 1.0f) pbr.push_back("\"roughnessFactor\": " + formatFloat(m.roughnessFactor));
        if (m.metalRough >= 0) pbr.push_back(textureInfo("metallicRoughnessTexture", m.metalRough));
        std::string t = "{\"name\": " + quoted(m.name) + ", \"pbrMetallicRoughness\": {";
        // Only entries that differ from the defaults were collected, so the separator goes before
        // every one but the first. With none, an empty object remains, which is valid.
        for (size_t i = 0; i < pbr.size(); ++i) t += (i ? ", " : "") + pbr[i];
        t += "}";
        if (m.normal >= 0) t += ", " + textureInfo("normalTexture", m.normal);
        if (m.occlusion >= 0) t += ", " + textureInfo("occlusionTexture", m.occlusion);
        if (m.emissiveFactor != glm::vec3(0.0f)) t += ", \"emissiveFactor\": " + floatList(&m.emissiveFactor.x, 3);
        if (m.emissive >= 0) t += ", " + textureInfo("emissiveTexture", m.emissive);
        if (m.alphaMode != "OPAQUE") t += ", \"alphaMode\": " + quoted(m.alphaMode);
        if (m.alphaMode == "MASK" && m.alphaCutoff != 0.5f) t += ", \"alphaCutoff\": " + formatFloat(m.alphaCutoff);
        if (m.doubleSided) t += ", \"doubleSided\": true";
        // Gathers the built-in emissive extension and the caller's own in one list, so that both
        // go through the same writing and registering step.
        std::vector<std::pair<std::string, std::string>> extensions;
        if (m.emissiveStrength > 1.0f)
            extensions.push_back({"KHR_materials_emissive_strength",
                                  "{\"emissiveStrength\": " + formatFloat(m.emissiveStrength) + "}"});
        extensions.insert(extensions.end(), m.extensions.begin(), m.extensions.end());
        for (size_t i = 0; i < extensions.size(); ++i) {
            // The first entry opens the extensions object and the check after the loop closes it,
            // so a material without extensions gets neither. The second string of the pair is
            // inserted unquoted and must already be valid JSON.
            t += (i ? ", " : ", \"extensions\": {") + quoted(extensions[i].first) + ": " + extensions[i].second;
            use(extensions[i].first);
        }
        if (!extensions.empty()) t += "}";
        materialTexts.push_back(t + "}");
    }

    std::vector<std::string> imageTexts, textureTexts;
    for (size_t i = 0; i < doc.images.size(); ++i) {
        // Writes one texture per image under the same index, which lets materials use image
        // indices as texture indices. Clamped images choose sampler 1.
        bool clamped = std::find(doc.clampedImages.begin(), doc.clampedImages.end(), static_cast<int>(i)) !=
                       doc.clampedImages.end();
        imageTexts.push_back("{\"uri\": " + quoted(doc.images[i]) + "}");
        textureTexts.push_back("{\"sampler\": " + std::string(clamped ? "1" : "0") + ", \"source\": " +
                               std::to_string(i) + "}");
    }

    std::vector<std::string> lightTexts;
    for (const GltfLight& l : doc.lights) {
        // The cone alone decides the type: when it is set the light is a spot and gets both angles
        // below, otherwise it is a point light.
        std::string t = "{\"name\": " + quoted(l.name) + ", \"type\": " + (l.cone ? "\"spot\"" : "\"point\"") +
                        ", \"color\": " + floatList(&l.color.x, 3) + ", \"intensity\": " + formatFloat(l.intensity);
        if (l.cone)
            t += ", \"spot\": {\"innerConeAngle\": " + formatFloat(l.cone->x) + ", \"outerConeAngle\": " +
                 formatFloat(l.cone->y) + "}";
        lightTexts.push_back(t + "}");
    }
    std::vector<std::string> cameraTexts;
    for (const GltfCamera& c : doc.cameras) {
        cameraTexts.push_back("{\"name\": " + quoted(c.name) + ", \"type\": \"perspective\", \"perspective\": {" +
                              "\"aspectRatio\": " + formatFloat(c.aspectRatio) + ", \"yfov\": " + formatFloat(c.yfov) +
                              ", \"zfar\": " + formatFloat(c.zfar) + ", \"znear\": " + formatFloat(c.znear) + "}}");
    }

    std::string json = "{\n";
    json += "  \"asset\": {\"version\": \"2.0\", \"generator\": \"vorbel assetgen\"},\n";
    json += "  \"extensionsUsed\": [";
    // Read only after the material loop, which may have added names.
    for (size_t i = 0; i < extensionsUsed.size(); ++i) json += (i ? ", " : "") + quoted(extensionsUsed[i]);
    json += "],\n";
    json += "  \"extensions\": {\"KHR_lights_punctual\": {\"lights\": " + array(lightTexts, "      ") + "}},\n";
    json += "  \"scene\": 0,\n";
    json += "  \"scenes\": [{\"name\": \"Terrace\", \"nodes\": " + intList(doc.roots) + "}],\n";
    json += "  \"nodes\": " + array(nodeTexts, "    ") + ",\n";
    json += "  \"cameras\": " + array(cameraTexts, "    ") + ",\n";
    json += "  \"meshes\": " + array(meshTexts, "    ") + ",\n";
    json += "  \"materials\": " + array(materialTexts, "    ") + ",\n";
    // Sampler 0 repeats (tiling materials), sampler 1 clamps to the edge (cut-out cards).
    std::string samplers = "{\"magFilter\": 9729, \"minFilter\": 9987, \"wrapS\": 10497, \"wrapT\": 10497}";
    // Sampler 1 exists only when some image is listed as clamped, the same list that makes a
    // texture refer to it.
    if (!doc.clampedImages.empty())
        samplers += ", {\"magFilter\": 9729, \"minFilter\": 9987, \"wrapS\": 33071, \"wrapT\": 33071}";
    json += "  \"samplers\": [" + samplers + "],\n";
    json += "  \"images\": " + array(imageTexts, "    ") + ",\n";
    json += "  \"textures\": " + array(textureTexts, "    ") + ",\n";
    json += "  \"animations\": " + array(animTexts, "    ") + ",\n";
    if (!skinTexts.empty()) json += "  \"skins\": " + array(skinTexts, "    ") + ",\n";
    json += "  \"accessors\": " + array(accessorTexts, "    ") + ",\n";
    json += "  \"bufferViews\": " + array(viewTexts, "    ") + ",\n";
    json += "  \"buffers\": [{\"uri\": " + quoted(binUri) + ", \"byteLength\": " + std::to_string(bin.bytes.size()) + "}]\n";
    json += "}\n";
    // Comes last because the move empties the builder, and byteLength above needs its size.
    // Anything the caller had in binary is replaced.
    binary = std::move(bin.bytes);
    return json;
}

} // namespace assetgen

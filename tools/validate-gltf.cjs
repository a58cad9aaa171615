// Runs the Khronos glTF validator on one .gltf file (with its buffers and images) and prints
// the issues. Exits 0 when there are no errors, 1 otherwise.
const fs = require('fs');
const path = require('path');
let validator;
try {
    validator = require('gltf-validator');
} catch (e) {
    console.log('gltf-validator is not installed: run "npm ci" in tools/ (scripts/deps does)');
    process.exit(1);
}

const file = process.argv[2];
if (!file) {
    console.log('usage: node validate-gltf.cjs <file.gltf>');
    process.exit(2);
}
const fullPath = path.resolve(file);

validator.validateBytes(new Uint8Array(fs.readFileSync(fullPath)), {
    uri: path.basename(fullPath),
    format: 'gltf',
    maxIssues: 0,
    writeTimestamp: false,
    externalResourceFunction: (uri) => new Promise((resolve, reject) => {
        fs.readFile(path.resolve(path.dirname(fullPath), decodeURIComponent(uri)), (err, data) => {
            if (err) reject(err.toString());
            else resolve(new Uint8Array(data));
        });
    }),
}).then((report) => {
    const issues = report.issues;
    for (const m of issues.messages) {
        const severity = ['error', 'warning', 'info', 'hint'][m.severity] || m.severity;
        console.log(`${severity}: ${m.code} ${m.pointer || ''} ${m.message}`);
    }
    console.log(`${issues.numErrors} errors, ${issues.numWarnings} warnings, ${issues.numInfos} infos, ` +
                `${issues.numHints} hints`);
    process.exit(issues.numErrors === 0 ? 0 : 1);
}, (error) => {
    console.log(`validator failed: ${error}`);
    process.exit(1);
});

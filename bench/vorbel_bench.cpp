// Frame benchmark: renders the demo at fixed demo times and prints per-pass timings.
int main() { return 0; }

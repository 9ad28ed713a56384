// Links every object of the painted widgets' library with nothing but the libraries it declares
// (the platform and the core). A painter that reads a shared value, or reaches any floor above
// the platform, leaves a symbol undefined and this program does not link.
int main() { return 0; }

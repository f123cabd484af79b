#include <cstdio>
int main() { std::puts("msx-headless: not built yet"); return 2; }

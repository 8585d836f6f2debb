// A small executable that carries the version note, for the version tests.
int main() { return 0; }

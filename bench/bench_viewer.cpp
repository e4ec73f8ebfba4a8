// The viewer benchmark (being written).
int main() { return 0; }

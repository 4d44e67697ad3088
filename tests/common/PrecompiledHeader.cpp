// Builds the precompiled header that every test reuses (tests/CMakeLists.txt).
int main() {
  return 0;
}

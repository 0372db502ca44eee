// check_tagged_log BEFORE AFTER: exits 0 when AFTER is whole 200-byte records, as many as
// BEFORE, each either the same or changed only in its deletion flag (bytes 2 and 3), to -1.
// Prints how many records were tagged.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

std::vector<unsigned char> Read(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const std::vector<unsigned char> before = Read(argv[1]);
  const std::vector<unsigned char> after = Read(argv[2]);
  if (after.size() != before.size() || after.size() % 200 != 0) {
    std::printf("USER.LOG is %zu bytes, was %zu\n", after.size(), before.size());
    return 1;
  }
  long tagged = 0;
  for (std::size_t at = 0; at < after.size(); at += 200) {
    bool flag_changed = false;
    for (std::size_t i = 0; i < 200; ++i) {
      if (after[at + i] == before[at + i]) continue;
      if (i != 2 && i != 3) {
        std::printf("record %zu changed at byte %zu\n", at / 200 + 1, i);
        return 1;
      }
      flag_changed = true;
    }
    if (flag_changed) {
      if (after[at + 2] != 0xff || after[at + 3] != 0xff) {
        std::printf("record %zu has a deletion flag that is not -1\n", at / 200 + 1);
        return 1;
      }
      ++tagged;
    }
  }
  std::printf("%ld of %zu records tagged\n", tagged, after.size() / 200);
  return 0;
}

// Writes the INI file of the command benchmarks: SECTIONS sections [Snnnnn],
// each of KEYS lines keyNNN=vSSSSS.NNN-ab and BLANKS blank lines, LF ends.
// 10,000 sections of 100 keys and one blank line are 1,020,000 lines, 21 MB.
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: make_keys SECTIONS KEYS BLANKS FILE\n");
    return 2;
  }
  const long sections = std::atol(argv[1]);
  const long keys = std::atol(argv[2]);
  const long blanks = std::atol(argv[3]);
  std::FILE* f = std::fopen(argv[4], "wb");
  if (!f || sections < 1 || keys < 0 || blanks < 0) return 1;
  std::string buf;
  char line[128];
  for (long s = 1; s <= sections; ++s) {
    std::snprintf(line, sizeof line, "[S%05ld]\n", s);
    buf += line;
    for (long k = 0; k < keys; ++k) {
      std::snprintf(line, sizeof line, "key%03ld=v%05ld.%03ld-ab\n", k, s, k);
      buf += line;
    }
    buf.append(static_cast<std::size_t>(blanks), '\n');
    if (buf.size() > (1 << 20)) {
      std::fwrite(buf.data(), 1, buf.size(), f);
      buf.clear();
    }
  }
  std::fwrite(buf.data(), 1, buf.size(), f);
  return std::fclose(f) == 0 ? 0 : 1;
}

// Writes a large INI file for the benchmarks: N lines in S sections, CR LF.
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: make_ini LINES SECTIONS FILE\n");
    return 2;
  }
  // atol gives 0 for text that is no number, so such an argument ends at the check below with exit
  // code 1, while a wrong argument count gives 2.
  long lines = std::atol(argv[1]);
  long sections = std::atol(argv[2]);
  std::FILE* f = std::fopen(argv[3], "wb");
  if (!f || lines < 1 || sections < 1) return 1;
  long perSection = lines / sections;
  std::string buf;
  buf.reserve(1 << 20);
  long written = 0;
  // The section header counts as a line too, so the keys run from 1 to perSection - 1: 100 lines
  // in 10 sections give each section a header and nine keys.
  for (long s = 1; s <= sections && written < lines; ++s) {
    buf += "[Section " + std::to_string(s) + "]\r\n";
    ++written;
    for (long k = 1; k < perSection && written < lines; ++k, ++written)
      buf += "key" + std::to_string(k) + "=value " + std::to_string(s) + "/" + std::to_string(k) + "\r\n";
    if (buf.size() > (1 << 20) - 256) {
      std::fwrite(buf.data(), 1, buf.size(), f);
      buf.clear();
    }
  }
  std::fwrite(buf.data(), 1, buf.size(), f);
  return std::fclose(f) == 0 ? 0 : 1;
}

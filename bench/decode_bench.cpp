// Time per decode of the picture benchmark's inputs (bench/picture-inputs.sh)
// through DecodePicture, as the program decodes an avatar: for each format
// and size, the median of ROUNDS timed rounds, each of enough decodes to
// last a few milliseconds. A plain program, so that the Windows builds run
// it too (bench/hardening-cost.sh compares two of them).
//   decode_bench INPUT_FOLDER [ROUNDS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "picture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

Bytes Read(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

bool DecodeOnce(const Bytes& file) {
  tollimer::picture::Picture picture;
  return tollimer::picture::DecodePicture(file.data(), file.size(), picture) == tollimer::picture::DecodeError::kNone;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: decode_bench INPUT_FOLDER [ROUNDS]\n");
    return 2;
  }
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 15;
  for (const char* extension : {"jpg", "png", "bmp", "gif", "pcx"}) {
    for (const int size : {100, 640}) {
      const std::string name = "picture-" + std::to_string(size) + "." + extension;
      const Bytes file = Read(std::string(argv[1]) + "/" + name);
      if (file.empty() || !DecodeOnce(file)) {
        std::fprintf(stderr, "cannot decode %s\n", name.c_str());
        return 1;
      }
      // Enough decodes per round to last about 5 ms.
      const auto start = Clock::now();
      int perRound = 0;
      while (Clock::now() - start < std::chrono::milliseconds(5)) DecodeOnce(file), ++perRound;
      std::vector<double> microseconds;
      for (int round = 0; round < rounds; ++round) {
        const auto begin = Clock::now();
        for (int i = 0; i < perRound; ++i) DecodeOnce(file);
        microseconds.push_back(std::chrono::duration<double, std::micro>(Clock::now() - begin).count() / perRound);
      }
      std::nth_element(microseconds.begin(), microseconds.begin() + rounds / 2, microseconds.end());
      std::printf("%s %.2f\n", name.c_str(), microseconds[rounds / 2]);
    }
  }
  return 0;
}

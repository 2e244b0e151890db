/*
 * Decides whether a program names an interpreter by walking its 64-bit ELF program headers until a
 * PT_INTERP entry turns up.
 */
#include "elf_inspection.h"

#include <elf.h>

#include <cstring>
#include <fstream>

namespace vantix::test {

bool has_program_interpreter(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  Elf64_Ehdr header;
  if (!file.read(reinterpret_cast<char*>(&header), sizeof header)) return false;
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64) {
    return false;
  }
  for (int i = 0; i < header.e_phnum; ++i) {
    Elf64_Phdr program_header;
    // Entries lie e_phentsize apart: with e_phoff 64 and e_phentsize 56, entry 2 starts at byte
    // 176.
    file.seekg(static_cast<std::streamoff>(header.e_phoff + i * header.e_phentsize));
    if (!file.read(reinterpret_cast<char*>(&program_header), sizeof program_header)) return false;
    if (program_header.p_type == PT_INTERP) return true;
  }
  return false;
}

}  // namespace vantix::test

// The module file as the loader sees it: its dynamic symbol table defines
// REALPluginMain and nothing else. Read straight from the ELF file, so no tool
// has to be on the machine.
#include <elf.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "standin_host/module.h"

namespace plimox_test {
namespace {

// Equality covers both members, so the final matcher fails on a data object named REALPluginMain
// as well as on a wrong name.
struct Export {
  std::string name;
  unsigned type;  // STT_*
  bool operator==(const Export&) const = default;
};
// GoogleTest finds this by argument-dependent lookup, so a mismatch prints names and type numbers,
// not raw bytes.
void PrintTo(const Export& symbol, std::ostream* out) { *out << symbol.name << " (type " << symbol.type << ")"; }

std::vector<char> ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

template <typename T>
bool ReadAt(const std::vector<char>& file, std::uint64_t offset, T* out) {
  // The offset is compared first so that the unsigned subtraction cannot wrap. With a file of 100
  // bytes and an offset of 98, 2 bytes remain, and a 4-byte T is refused.
  if (offset > file.size() || file.size() - offset < sizeof(T)) {
    return false;
  }
  // The bytes may lie at any alignment in the char buffer, so they are copied out rather than read
  // through a cast pointer.
  std::memcpy(out, file.data() + offset, sizeof(T));
  return true;
}

// The defined, non-local symbols of the dynamic symbol table: what another
// object can bind to. Sets `error` on a file it cannot read.
template <typename Ehdr, typename Shdr, typename Sym, unsigned char (*BindOf)(unsigned char),
          unsigned char (*TypeOf)(unsigned char)>
std::vector<Export> DynamicExports(const std::vector<char>& file, std::string* error) {
  std::vector<Export> exports;
  Ehdr header{};
  // The loop below steps by sizeof(Shdr), which is right only while the file's own entry size is
  // the same.
  if (!ReadAt(file, 0, &header) || header.e_shentsize != sizeof(Shdr)) {
    *error = "unreadable ELF header";
    return exports;
  }
  std::vector<Shdr> sections(header.e_shnum);
  for (std::size_t i = 0; i < sections.size(); ++i) {
    if (!ReadAt(file, header.e_shoff + i * sizeof(Shdr), &sections[i])) {
      *error = "unreadable section header";
      return exports;
    }
  }
  bool found = false;
  for (const Shdr& section : sections) {
    if (section.sh_type != SHT_DYNSYM) {
      continue;
    }
    found = true;
    // sh_link is the index of the string table that holds this table's names. It is bounded here
    // because it indexes `sections` next.
    if (section.sh_link >= sections.size() || section.sh_entsize != sizeof(Sym)) {
      *error = "malformed dynamic symbol table";
      return exports;
    }
    const Shdr& names = sections[section.sh_link];
    if (names.sh_offset > file.size() || names.sh_size > file.size() - names.sh_offset) {
      *error = "string table outside the file";
      return exports;
    }
    // A trailing piece shorter than a symbol is left out: 60 bytes of 24-byte symbols give entries
    // at 0 and 24.
    for (std::uint64_t at = 0; at + sizeof(Sym) <= section.sh_size; at += sizeof(Sym)) {
      Sym symbol{};
      if (!ReadAt(file, section.sh_offset + at, &symbol)) {
        *error = "unreadable symbol";
        return exports;
      }
      // Undefined symbols are the module's imports. The null entry that opens a symbol table also
      // drops out here.
      if (symbol.st_shndx == SHN_UNDEF || BindOf(symbol.st_info) == STB_LOCAL) {
        continue;
      }
      if (symbol.st_name >= names.sh_size) {
        *error = "symbol name outside the string table";
        return exports;
      }
      const char* name = file.data() + names.sh_offset + symbol.st_name;
      const auto room = static_cast<std::size_t>(names.sh_size - symbol.st_name);  // within the file, checked above
      exports.push_back({std::string(name, strnlen(name, room)), TypeOf(symbol.st_info)});
    }
  }
  if (!found) {
    *error = "no dynamic symbol table";
  }
  return exports;
}

// The ELF macros cannot be template arguments, so these functions carry them into DynamicExports.
unsigned char Bind32(unsigned char info) { return static_cast<unsigned char>(ELF32_ST_BIND(info)); }
unsigned char Type32(unsigned char info) { return static_cast<unsigned char>(ELF32_ST_TYPE(info)); }
unsigned char Bind64(unsigned char info) { return static_cast<unsigned char>(ELF64_ST_BIND(info)); }
unsigned char Type64(unsigned char info) { return static_cast<unsigned char>(ELF64_ST_TYPE(info)); }

TEST(ModuleFileTest, ExportsREALPluginMainAndNothingElse) {
  const std::string path = standin::DefaultModulePath();
  const std::vector<char> file = ReadFile(path);
  // The size comes first: a file that did not open reads as empty, and the magic and class checks
  // below need these bytes to exist.
  ASSERT_GE(file.size(), static_cast<std::size_t>(EI_NIDENT)) << "cannot read " << path;
  ASSERT_EQ(std::memcmp(file.data(), ELFMAG, SELFMAG), 0) << path << " is not an ELF file";
  std::string error;
  std::vector<Export> exports;
  if (file[EI_CLASS] == ELFCLASS64) {
    exports = DynamicExports<Elf64_Ehdr, Elf64_Shdr, Elf64_Sym, Bind64, Type64>(file, &error);
  } else {
    exports = DynamicExports<Elf32_Ehdr, Elf32_Shdr, Elf32_Sym, Bind32, Type32>(file, &error);
  }
  // A failed read returns the exports gathered so far, so the error is checked before the list.
  ASSERT_EQ(error, "") << path;
  EXPECT_THAT(exports, ::testing::ElementsAre(Export{"REALPluginMain", STT_FUNC}));
}

}  // namespace
}  // namespace plimox_test

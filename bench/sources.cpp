/*
 * Builds text for the benchmarks by repeating a small recipe until the requested size is reached.
 * Each public maker that takes a size hands a lambda appending one record, run or separator to a
 * shared filling loop, which cuts the result to the exact length. Makers that need randomness
 * create a generator with a seed of their own and pass it by reference through the helpers, so the
 * order of draws decides the bytes: an added or moved draw changes everything after it.
 */
#include "bench/sources.h"

#include <cstdint>

namespace bench {
namespace {

// Every maker seeds its own generator: a source does not depend on which
// other sources a run made first. NOLINTNEXTLINE(cert-msc32-c,cert-msc51-cpp)
std::mt19937 Seeded(std::uint32_t seed) { return std::mt19937(seed); }

// Both ends are included, and low must not exceed high.
std::size_t Between(std::mt19937& random, std::size_t low, std::size_t high) {
  return std::uniform_int_distribution<std::size_t>(low, high)(random);
}

// Text of `size` bytes from `piece`, called until there is enough.
template <typename Piece>
std::string Fill(std::size_t size, Piece piece) {
  std::string text;
  text.reserve(size + 256);
  // Each call of piece must append at least one byte, or this loop never ends; a size of 0 never
  // calls it.
  while (text.size() < size) {
    piece(text);
  }
  // The last piece usually overshoots, so the text may stop partway through a field or separator.
  text.resize(size);
  return text;
}

}  // namespace

std::string Letters(std::mt19937& random, std::size_t length) {
  // Drawn as int because the standard does not allow char as this distribution's type.
  std::uniform_int_distribution<int> letter('a', 'z');
  std::string text(length, ' ');
  for (char& c : text) {
    c = static_cast<char>(letter(random));
  }
  return text;
}

std::string OneByteSeparated(std::size_t size, std::size_t every) {
  std::mt19937 random = Seeded(static_cast<std::uint32_t>(16 + every));
  return Fill(size, [&](std::string& text) {
    // With every = 16 the length is 0 to 30, 15 on average, and the comma makes it 16.
    text += Letters(random, Between(random, 0, 2 * (every - 1)));
    text += ',';
  });
}

std::string CsvLike(std::size_t size) {
  std::mt19937 random = Seeded(2);
  std::uniform_int_distribution<int> wordLength(3, 10);
  std::uniform_int_distribution<int> number(0, 99999);
  return Fill(size, [&](std::string& text) {
    text += Letters(random, static_cast<std::size_t>(wordLength(random)));
    text += ", " + std::to_string(number(random));
    text += ", 2024-0" + std::to_string(1 + number(random) % 9) + "-1" + std::to_string(number(random) % 10);
    text += ", " + Letters(random, static_cast<std::size_t>(wordLength(random)));
    text += ", " + std::to_string(number(random) % 1000) + "." + std::to_string(number(random) % 100);
    text += "\n";
  });
}

std::string SixteenByteFields(std::size_t size) {
  std::mt19937 random = Seeded(17);
  return Fill(size, [&](std::string& text) {
    text += Letters(random, 16);
    text += ',';
  });
}

std::string SparseSeparators(std::size_t size, std::string_view separator) {
  std::mt19937 random = Seeded(static_cast<std::uint32_t>(100 + separator.size()));
  return Fill(size, [&](std::string& text) {
    // About 30 words averaging 5 letters and a space come to some 180 bytes before each separator.
    for (std::size_t words = Between(random, 20, 40); words > 0; --words) {
      text += Letters(random, Between(random, 1, 9));
      text += ' ';
    }
    text += separator;
  });
}

std::string DenseSeparators(std::size_t size, std::string_view separator) {
  std::mt19937 random = Seeded(static_cast<std::uint32_t>(200 + separator.size()));
  return Fill(size, [&](std::string& text) {
    text += Letters(random, Between(random, 1, 3));
    text += separator;
  });
}

std::string Repeated(std::size_t size, std::string_view unit) {
  return Fill(size, [&](std::string& text) { text += unit; });
}

std::string MixtureOf(std::size_t size, std::string_view alphabet) {
  std::mt19937 random = Seeded(static_cast<std::uint32_t>(300 + alphabet.size()));
  // The alphabet must not be empty. A byte listed twice is drawn twice as often: "\n--" gives '-'
  // two times in three.
  return Fill(size, [&](std::string& text) { text += alphabet[Between(random, 0, alphabet.size() - 1)]; });
}

std::string MimeLike(std::size_t size) {
  std::mt19937 random = Seeded(5);
  return Fill(size, [&](std::string& text) {
    text += "\r\n------=_Part_42\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\n";
    for (std::size_t lines = Between(random, 5, 30); lines > 0; --lines) {
      // Values 2 and 3 both reach the default, so about half the lines are plain letters.
      switch (Between(random, 0, 3)) {
        case 0:
          text += std::string(Between(random, 20, 76), '-');
          break;
        case 1:
          text += "-- " + Letters(random, Between(random, 3, 12)) + " --";
          break;
        default:
          text += Letters(random, Between(random, 10, 60));
          break;
      }
      text += "\r\n";
    }
  });
}

std::string BlankLineRuns(std::size_t size) {
  std::mt19937 random = Seeded(6);
  return Fill(size, [&](std::string& text) {
    text += Letters(random, Between(random, 5, 70));
    // The first line end closes the text line; the other 0 to 6 make blank lines.
    for (std::size_t ends = Between(random, 1, 7); ends > 0; --ends) {
      text += "\r\n";
    }
  });
}

std::string SpaceRuns(std::size_t size) {
  std::mt19937 random = Seeded(7);
  return Fill(size, [&](std::string& text) {
    text += Letters(random, Between(random, 2, 12));
    text += std::string(Between(random, 1, 12), ' ');
  });
}

std::string NearMisses(std::size_t size, std::string_view separator) {
  std::mt19937 random = Seeded(8);
  const std::string miss(separator.substr(0, separator.size() - 1));
  return Fill(size, [&](std::string& text) {
    text += std::string(Between(random, 1, 8), separator[0]);
    if (Between(random, 0, 15) == 0) {
      text += separator;
      return;
    }
    std::string letter = Letters(random, 1);
    // Drawing the separator's own last byte would complete it and turn the miss into a match.
    while (letter[0] == separator.back()) {
      letter = Letters(random, 1);
    }
    text += miss + letter;
  });
}

std::string PrefixFields(std::size_t size, std::string_view separator, std::size_t copies) {
  const std::string_view prefix = separator.substr(0, separator.size() - 1);
  // For "\n--" and 2 copies this is "\n-\n-". A one-byte separator has an empty prefix, so the
  // size is 0 and the field stays empty.
  const std::string field = Repeated(copies * prefix.size(), prefix);
  return Fill(size, [&](std::string& text) {
    text += field;
    text += separator;
  });
}

}  // namespace bench

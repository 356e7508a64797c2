/*
 * Derives from a payload file's name its resource name and whether it belongs in the documents
 * folder.
 */
#include "installer/payload_catalogue.h"

#include "platform/ascii.h"

namespace installer {

// Drops the last four characters, whatever they are: "exhibition.exha.tdb" gives
// "EXHIBITION.EXHA". Four characters or fewer give an empty name.
std::string ResourceName(std::string_view file) {
  std::string name(file.substr(0, file.size() > 4 ? file.size() - 4 : 0));
  for (char& c : name) c = platform::ToUpperAscii(c);
  return name;
}

bool GoesToDocuments(std::string_view file) {
  return file == "exhibition.exh" || file == "exhibition.exha.tdb";
}

}  // namespace installer

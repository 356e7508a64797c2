/*
 * Builds an RTF document as one string, from top to bottom. MakeReleaseNotes opens the document
 * group, declares the font and colour tables, writes the title, leagues, numbered steps and link,
 * and closes the group. RtfWriter only appends, so the order of calls is the order on the page.
 * Control words go in through Raw, while ordinary wording goes through Text, which escapes it. The
 * look constants hold positions in the two tables, so tables and indexes must change together.
 */
#include "release_notes.h"

#include <array>
#include <string_view>

namespace content {

namespace {

// Colour table indexes (\cfN); 0 is the reader's automatic colour.
constexpr int kRed = 1;
constexpr int kDarkGrey = 2;
constexpr int kBlack = 3;
constexpr int kBlue = 4;

// Font table indexes (\fN).
constexpr int kOpenSans = 0;
constexpr int kSegoeUi = 1;
constexpr int kCalibri = 2;

// Rich-edit controls ignore line ends in RTF; they only keep the file readable.
constexpr std::string_view kEol = "\r\n";

constexpr std::string_view kTitle = "NHL 09 MORVU ROSTER 2022-2023";
constexpr std::string_view kSeparator = "------------------------------------------------------------";

struct League {
  std::string_view name;
  std::string_view season;
};

// The array size is written out: a missing fourth initialiser would compile, leave an empty League
// and print a line with only " - season ".
constexpr std::array<League, 4> kLeagues = {{
    {"North Shore Hockey League", "2022-2023"},
    {"Central Plains Ice League", "2022-2023"},
    {"Riverside Cup Series", "2022-2023"},
    {"Highland Junior Hockey", "2022-2023"},
}};

class RtfWriter {
 public:
  // Gives write access so that the finished text can be moved out instead of copied.
  std::string& out() { return out_; }

  void Raw(std::string_view text) { out_ += text; }

  // Plain ASCII text, with the characters RTF reserves escaped. Letters beyond
  // ASCII go in through Raw as \'xx in code page 1250.
  void Text(std::string_view text) {
    for (char c : text) {
      // A path such as C:\Games becomes C:\\Games; unescaped, the reader would take \Games for a
      // control word, and a stray brace would upset the group nesting.
      if (c == '\\' || c == '{' || c == '}') out_ += '\\';
      out_ += c;
    }
  }

  void Paragraph(std::string_view controls, std::string_view text) {
    Raw(controls);
    // Ends the last control word and is swallowed by the reader. Without it, text starting with a
    // digit would join the number before it: \fs20 and "1." would read as \fs201.
    Raw(" ");
    Text(text);
    Raw("\\par");
    Raw(kEol);
  }

  // Embeds the PNG as hex digits in a group of its own. The stated size comes from the constants,
  // not from the PNG, so the caller must pass a square picture of kLeaguePictureSize pixels a
  // side.
  void Picture(const std::vector<uint8_t>& png) {
    static constexpr char kHex[] = "0123456789abcdef";
    Raw("{\\pict\\pngblip\\picw" + std::to_string(kLeaguePictureSize) + "\\pich" +
        std::to_string(kLeaguePictureSize) + "\\picwgoal" + std::to_string(kLeaguePictureTwips) + "\\pichgoal" +
        std::to_string(kLeaguePictureTwips));
    for (std::size_t i = 0; i < png.size(); ++i) {
      // Breaks the line after every 64 bytes (128 digits). The break at i = 0 is also needed: it
      // separates the first hex digits from the number that ends \pichgoal.
      if (i % 64 == 0) Raw(kEol);
      out_ += kHex[png[i] >> 4];
      out_ += kHex[png[i] & 15];
    }
    Raw("}");
  }

 private:
  std::string out_;
};

// Every paragraph states its whole look, so no setting leaks from the one before.
struct Look {
  int colour;
  int font;
  // RTF counts font sizes in half points, so 20 means 10 points.
  int half_points;
  bool bold;
  bool italic;
  std::string_view spacing;  // indents and space before and after
};

constexpr Look kTitleLook{kRed, kOpenSans, 28, true, false, "\\sa120"};
constexpr Look kHeadingLook{kRed, kOpenSans, 24, true, false, "\\sb120\\sa120"};
constexpr Look kBodyLook{kDarkGrey, kOpenSans, 20, false, false, "\\sa80"};
constexpr Look kBoldLook{kDarkGrey, kOpenSans, 20, true, false, "\\sa80"};
constexpr Look kRemarkLook{kDarkGrey, kSegoeUi, 18, false, true, "\\li360\\sa80"};
constexpr Look kLinkParagraphLook{kDarkGrey, kCalibri, 20, false, false, "\\sa80"};
constexpr Look kPictureLook{kDarkGrey, kCalibri, 20, false, false, "\\sa80"};

// \pard resets only paragraph settings such as indents and spacing; bold, italic, colour, font and
// size would carry over, hence the explicit \b0 and \i0. kRemarkLook gives
// \pard\li360\sa80\cf2\b0\i\f1\fs18. No space follows, so callers must add a delimiter before
// text.
std::string Start(const Look& look) {
  std::string out = "\\pard";
  out += look.spacing;
  out += "\\cf" + std::to_string(look.colour);
  out += look.bold ? "\\b" : "\\b0";
  out += look.italic ? "\\i" : "\\i0";
  out += "\\f" + std::to_string(look.font);
  out += "\\fs" + std::to_string(look.half_points);
  return out;
}

void Heading(RtfWriter& rtf, std::string_view text) { rtf.Paragraph(Start(kHeadingLook), text); }
void Separator(RtfWriter& rtf) { rtf.Paragraph(Start(kBodyLook), kSeparator); }
void Remark(RtfWriter& rtf, std::string_view text) { rtf.Paragraph(Start(kRemarkLook), text); }

// A numbered step; the file names it mentions stand out in bold black.
void Step(RtfWriter& rtf, int number, std::string_view before, std::string_view files, std::string_view after) {
  rtf.Raw(Start(kBodyLook) + " ");
  rtf.Text(std::to_string(number) + ". " + std::string(before));
  if (!files.empty()) {
    // The braces limit black and bold to the file names; closing the group brings back the body
    // look for the text after them.
    rtf.Raw("{\\cf" + std::to_string(kBlack) + "\\b ");
    rtf.Text(files);
    rtf.Raw("}");
  }
  rtf.Text(after);
  rtf.Raw("\\par");
  rtf.Raw(kEol);
}

}  // namespace

std::string MakeReleaseNotes(const std::vector<uint8_t>& left_png, const std::vector<uint8_t>& right_png) {
  RtfWriter rtf;
  rtf.Raw("{\\rtf1\\ansi\\ansicpg1250\\deff0\\nouicompat\\deflang1029");
  rtf.Raw("{\\fonttbl{\\f0\\fswiss\\fcharset238 Open Sans;}{\\f1\\fswiss\\fcharset238 Segoe UI;}"
          "{\\f2\\fswiss\\fcharset238 Calibri;}}");
  rtf.Raw(kEol);
  // The lone semicolon is the empty entry 0, which makes red number 1, as kRed expects.
  rtf.Raw("{\\colortbl ;\\red255\\green0\\blue0;\\red35\\green40\\blue45;\\red0\\green0\\blue0;\\red0\\green0\\blue255;}");
  rtf.Raw(kEol);
  rtf.Raw("{\\*\\generator Morvu make_content;}\\viewkind4\\uc1");
  rtf.Raw(kEol);

  rtf.Paragraph(Start(kTitleLook), kTitle);
  rtf.Paragraph(Start(kBoldLook), "Version 0.3.0 (beta)");
  rtf.Paragraph(Start(kBodyLook),
                "This beta release brings new rosters for some of the leagues only. Every other league still "
                "plays with the players of last season, and a few teams may be short of players until the next "
                "release. Before you install, copy your current roster files to a safe place so that you can "
                "return to them.");
  rtf.Paragraph(Start(kBoldLook),
                "Please do not change the data of this add-on and publish it again, and do not pass it off "
                "as your own work.");
  Separator(rtf);

  Heading(rtf, "AVAILABLE LEAGUES:");
  rtf.Raw(Start(kPictureLook) + " ");
  rtf.Picture(left_png);
  // Non-breaking spaces keep the two pictures apart without allowing a line break between them.
  rtf.Raw("\\~\\~\\~");
  rtf.Picture(right_png);
  rtf.Raw("\\par");
  rtf.Raw(kEol);
  for (const League& league : kLeagues) {
    rtf.Raw(Start(kBodyLook) + "\\b ");
    rtf.Text(league.name);
    // The space here only ends \b0; the visible one before the dash comes from the next Text call.
    rtf.Raw("\\b0 ");
    rtf.Text(" - season " + std::string(league.season));
    rtf.Raw("\\par");
    rtf.Raw(kEol);
  }
  Separator(rtf);

  Heading(rtf, "INSTALLATION INSTRUCTIONS:");
  rtf.Paragraph(Start(kBodyLook), "To install the add-on by hand instead of with the installer:");
  Step(rtf, 1, "Download the add-on package and unpack it into a folder of your choice.", "", "");
  Remark(rtf,
         "Tip: if the game lives in its default folder under C:\\Program Files, Windows may refuse changes "
         "to its files. A game folder elsewhere, for example C:\\Games\\NHL 09, avoids that.");
  Step(rtf, 2, "Copy the five tools and scripts ",
       "addon_installer23.bat, BHimport23.bat, genbhnhl.exe, gfxpak.exe, IMPBIG.EXE",
       " into the folder where NHL 09 is installed.");
  Step(rtf, 3, "In the game folder, start ", "BHimport23.bat", " and wait until it asks for a key.");
  Remark(rtf,
         "If it reports errors, switch off User Account Control, or give your user account full control "
         "over the game folder (folder properties, Security tab), and run it again.");
  Step(rtf, 4, "Copy the database archive ", "db.viv",
       " and its header file db.bh into the db folder inside the game folder.");
  Step(rtf, 5, "Copy ", "exhibition.exh, exhibition.exha.tdb",
       " into the NHL09 folder inside your Documents folder.");
  Step(rtf, 6, "Start ", "BHimport23.bat", " once more. Then start the game and pick the new rosters.");
  Separator(rtf);

  Heading(rtf, "MORVU LOCALIZATION FILES:");
  rtf.Raw(Start(kLinkParagraphLook) + " ");
  rtf.Text("Localization files for the add-on in English and in Czech (");
  // \' takes exactly two hex digits, so the plain "e" after e8 stays a letter.
  rtf.Raw("\\'e8e\\'9atina");  // "čeština" in code page 1250
  rtf.Text(") are on their way. They will be available here: ");
  constexpr std::string_view kLink = "https://example.org/morvu-localization";
  // A field has two parts: the instruction with the link's target and the result that is
  // displayed. Blue and underline are set by hand in the result.
  rtf.Raw("{\\field{\\*\\fldinst{HYPERLINK \"");
  rtf.Text(kLink);
  rtf.Raw("\"}}{\\fldrslt{\\cf" + std::to_string(kBlue) + "\\ul ");
  rtf.Text(kLink);
  rtf.Raw("\\ulnone}}}\\par");
  rtf.Raw(kEol);
  // Closes the group opened with {\rtf1, which ends the document.
  rtf.Raw("}");
  rtf.Raw(kEol);
  // out() returns a reference, so without std::move the whole string would be copied.
  return std::move(rtf.out());
}

}  // namespace content

/*
 * Holds long expected outputs as single strings, so that a test can compare or search a whole
 * screen of text at once. Each is joined from its list of lines during static initialisation, and
 * being inline it is one object however many sources include it.
 */
#pragma once
// The texts the program prints on the DOS text screen (and so on standard
// output), word for word, as tests expect them: one line per item, each
// ended by a line end.

#include <initializer_list>
#include <string>

namespace kestrel::test {

// Puts a line end after each item, the last one included: the items "" and "a" give an empty line
// followed by "a" and its line end. An empty list gives an empty string. No item may be null,
// since a std::string is built from each.
inline std::string lines(std::initializer_list<const char*> text) {
    std::string out;
    // One side has to be a std::string, as two plain character pointers cannot be added.
    for (const char* line : text) out += std::string(line) + "\n";
    return out;
}

// The empty first item makes the text start with a bare line end, which an exact comparison has to
// include. The leading blanks that align the columns count as well.
inline const std::string kUsageScreen = lines({
    "",
    "Kestrel Term v0.76. Parameters Help Screen",
    "",
    "KESTREL n Bxxxx ppp aaa",
    "  n........The modem's COM port number on your computer, between 1 and 4.",
    "           If you omit this option, COM port 1 will be the default.",
    "  Bxxxx....The baud rate you want to start Kestrel Term in. Valid rates",
    "           are B300, B600, B1200, B2400, B4800, B9600, B19200 and B38400.",
    "           If you omit this option, 2400 baud will be the default.",
    "  ppp......The parameters you want to start Kestrel Term in. Valid",
    "           parameters are 8N1 for 8 data bits, no parity, 1 stop bit, and",
    "           7E1 for 7 data bits, even parity, 1 stop bit.",
    "           If you omit this option, 8N1 will be the default.",
    "  aaa......Force EGA version or VGA version of C= 64 palette. Valid",
    "           parameters are EGA, or VGA. Default is automatic-sensing.",
    "",
    "Example: KESTREL 2 B1200 7E1",
    "",
    "Press Alt-Z while in Kestrel Term to see a pop-up help screen.",
    "For more information, refer to the KESTREL.DOC instructions textfile.",
    "Thank you for trying Kestrel Term!",
});

// Spelling and line breaks are part of the expected text, so a change here has to go with the same
// change in what the program prints.
inline const std::string kModemError = lines({
    "",
    "An error has occured in an attempt to access the modem. There",
    "may not be enough memory for this program to run. Please try",
    "deinstalling TSRs first, or you may have tried accessing the",
    "wrong COM port. Type 'KESTREL ?' at the DOS command-line for",
    "a list of command-line options, including setting the correct",
    "COM port.",
    "",
    "If the above fails, try calling one of the BBS's listed at",
    "the end of KESTREL.DOC instructions textfile, and leaving",
    "a message for the developers there.",
});

// The blank before the closing quote of the third item belongs to the expected text. Each doubled
// backslash stands for one, so the output reads C:\KESTREL.
inline const std::string kCharsetError = lines({
    "",
    "Kestrel Term can't find CHARSET.C64, the COMMODORE 64",
    "character set graphics data file. ",
    "",
    "To fix the problem:",
    " 1. Go into the same directory where Kestrel Term's files are in.",
    " 2. Set the 'KESTREL' environment variable to indicate where Kestrel Term's",
    "    files are. Type the following line in DOS, or put it in AUTOEXEC.BAT:",
    "    SET KESTREL=C:\\KESTREL",
    "    Where 'C:\\KESTREL' is any directory the Kestrel Term's files are in.",
    "",
    "For more information, refer to KESTREL.DOC, the instructions textfile.",
});

// Unlike the three texts above, this one starts with words and no empty line. The empty items
// further down separate its paragraphs.
inline const std::string kClosingNotice = lines({
    "Thank you for using Kestrel Term v0.76!",
    "",
    "Kestrel Term is free software, written and kept up by people who",
    "still call PETSCII bulletin boards. If it served you well, please give",
    "something back:",
    "",
    "  - Tell us which BBSes you call and how they look, so that the",
    "    character sets and the colours stay true to the Commodore 64.",
    "  - Report anything that went wrong: what you typed, what the BBS",
    "    sent (--capture=FILE keeps it), and what you saw instead.",
    "  - Send in fixes, phone-book entries and translations of the",
    "    instructions.",
    "",
    "KESTREL.DOC, the instructions textfile, says how to get sound, keep a",
    "session (Alt-W) and save a screen (Alt-V) to send with a report.",
    "",
    "Happy calling!",
});

}  // namespace kestrel::test

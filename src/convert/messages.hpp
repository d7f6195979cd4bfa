// The program's own texts: the screen's and the log's in code page 437
// (0x82 é, 0x85 à, 0x88 ê, 0x93 ô), the help in ASCII.
// Adjacent literals split a hex escape from a following letter that would
// otherwise be read as one more hex digit.
#pragma once

#include <string_view>

#include "translate/notice_texts.hpp"

namespace vel2lis::text {

// Colour slots of the console (1 to 3 are translation's).
inline constexpr int slotBanner = 4;
inline constexpr int slotCredits = 5;
inline constexpr int slotNormal = 6;

inline constexpr std::string_view bannerTitle = "                           VELLUMIX ";
inline constexpr std::string_view bannerArrow = "\x1A";
inline constexpr std::string_view bannerVersion = " LISORAMA v1.2";
inline constexpr std::string_view bannerCredits =
    "                                 Convertisseur de livres TI-89 / TI-92+";

inline constexpr std::string_view specifyOnCommandLine =
    "Vous pouvez sp\x82"
    "cifier le fichier \x85 convertir en ligne de commande!";
inline constexpr std::string_view namePrompt = "Fichier \x85 convertir :> ";
inline constexpr std::string_view startAgain =
    "Recommencer depuis le d\x82"
    "but";
inline constexpr std::string_view refuseTxt = "Le fichier ne doit pas \x88tre au format TXT (plut\x93t .89T)";

inline constexpr std::string_view titleOpen = "\xB3";
inline constexpr std::string_view titleCreated = " - Cr\xE9\xE9 le ";
inline constexpr std::string_view titleClose = "\xB3";
inline constexpr std::string_view headerToken = "\xA8W0";

inline constexpr std::string_view consoleStart = "Conversion de ";
inline constexpr std::string_view consoleStartDots = "...";
inline constexpr std::string_view octets = "octets";
inline constexpr std::string_view logStart = "Conversion de ";
inline constexpr std::string_view logStarted =
    " d\x82"
    "but\x82"
    "e \x85 ";
inline constexpr std::string_view logStartDots = "...";
inline constexpr std::string_view logBookmarkCount = " Marque-page supprim\x82s";
inline constexpr std::string_view consoleDone =
    "Conversion termin\x82"
    "e!";
inline constexpr std::string_view logDone =
    "Conversion termin\x82"
    "e correctement \x85 ";

inline constexpr std::string_view errorMessage =
    "Erreur. Soit le texte n'est pas valide, soit vous devez v\x82rifier votre saisie.";
inline constexpr std::string_view errorQuestion = "Voulez-vous continuer? N pour arr\x88ter!";

// The short report of a failure nothing could recover from:
// "Erreur fatale" MOMENT ": " cause ". Fin du programme."
inline constexpr std::string_view fatalStart = "Erreur fatale";
inline constexpr std::string_view fatalAtStartUp = " au d\x82marrage";
inline constexpr std::string_view fatalWhileRecovering = " pendant le traitement d'une erreur";
inline constexpr std::string_view fatalWhileClosing = " \x85 la fermeture des fichiers";
inline constexpr std::string_view fatalCauseStart = ": ";
inline constexpr std::string_view fatalEnd = ". Fin du programme.";

// The answers to --help and --version, on standard output before any screen
// is set up: plain English in ASCII, for a Linux user rather than the screen.
// VEL2LIS_VERSION is the project's version, given by the build.
#define VEL2LIS_LICENCE_NOTICE                                                   \
  "Copyright (c) the vel2lis authors. Released under the MIT License (see the\n" \
  "file LICENSE): free to use, copy, change and pass on, with no warranty.\n"
inline constexpr std::string_view licenceNotice = VEL2LIS_LICENCE_NOTICE;
inline constexpr std::string_view version = "vel2lis " VEL2LIS_VERSION "\n" VEL2LIS_LICENCE_NOTICE;
inline constexpr std::string_view batchVersion = "vel2lis-batch " VEL2LIS_VERSION "\n" VEL2LIS_LICENCE_NOTICE;
inline constexpr std::string_view usage =
    "usage: vel2lis [FILE]\n"
    "Converts one Vellumix document (a TI-89 / TI-92 Plus text-variable file or a\n"
    "bare text file) into Lisorama markup, with coloured notices on a full screen.\n"
    "\n"
    "FILE is taken as a DOS name: it is upper-cased, \\ and / both separate\n"
    "directories, and each part matches an existing file or directory whatever the\n"
    "case of its letters. The output is FILE less its last four characters, then\n"
    ".TXT, beside it; a file of that name in any letter case is replaced. A name\n"
    "ending in .TXT is refused (vel2lis-batch -o DIR or -O FILE converts one).\n"
    "The log of dropped codes is LOG.TXT in the current directory, in code page\n"
    "437 with CR LF line ends: read it on Linux with iconv -f CP437 -t UTF-8\n"
    "LOG.TXT. Without FILE the program asks for the name.\n"
    "\n"
    "Keys: after the conversion any key ends the program; after a failure N ends\n"
    "it and any other key tries again. A new try can succeed only when the failed\n"
    "one opened no file (a missing file, a mistyped name): once the output and\n"
    "LOG.TXT are open, answer N and run vel2lis again. Each failure's cause is one\n"
    "line on standard error, or below the error line the normal screen keeps.\n"
    "Ctrl-C ends the program, keeping what was converted.\n"
    "When standard input is not a terminal, each of its bytes is one key.\n"
    "TERM=dumb (or no TERM), or a window under 80 columns by 25 rows, gives a plain\n"
    "transcript instead of the full screen; NO_COLOR drops the colours.\n"
    "\n"
    "  -h, --help, /?  show this help and exit\n"
    "      --version   show the version and exit\n"
    "\n"
    "Exit status: 0 converted, or N answered after a failure; 1 the keys ended\n"
    "before the conversion completed, or this text could not be written; 3 a\n"
    "failure that could not be recovered; 128+n a break by signal n (Ctrl-C: 130),\n"
    "with the files closed and what was converted kept.\n"
    "\n"
    "For scripts and many documents at once: vel2lis-batch (vel2lis-batch --help).\n";

}  // namespace vel2lis::text

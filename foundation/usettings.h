#pragma once

#include "TWebWord.h"
#include "usettingsfiles.h"

#include <QByteArray>
#include <QLatin1String>
#include <QString>

class TCustomReadOnlyIniFile;

// The installation configuration "book_config.txt" in the program's folder
// binds an installation to one store, one service address and one look. It is
// read once, by initSettingsModule, before anything else runs; afterwards the
// values are read-only except the [REGISTER] addresses, which the session start
// may replace. The program never writes the file.

// --- names of the application's data folders ----------------------------------
// Below the application data folder. The first group has no trailing
// separator, the last three have one.
inline constexpr QLatin1String DIR_TEMPLATES("TEMPLATES");
inline constexpr QLatin1String DIR_PRODUCTS("PRODUCTS");
inline constexpr QLatin1String DIR_BACKGROUNDS("BACKGROUNDS");
inline constexpr QLatin1String DIR_STYLES("STYLES");
inline constexpr QLatin1String DIR_CLIPARTS("CLIPARTS");
inline constexpr QLatin1String DIR_FRAMES("FRAMES");
inline constexpr QLatin1String DIR_MASKS("MASKS");
inline constexpr QLatin1String DIR_THEMES("THEMES");
inline constexpr QLatin1String DIR_GENERAL("GENERAL");
inline constexpr QLatin1String DIR_LOGS("LOGS");
inline constexpr QLatin1String DIR_CALICOS("CALICOS");
inline constexpr QLatin1String DIR_FONTS("FONTS/");
inline constexpr QLatin1String DIR_TMP("TMP/");
inline constexpr QLatin1String DIR_PROJECTS("PROJECTS/");

// The name of the installation configuration file in the program's folder.
inline constexpr QLatin1String CONFIG_FILE_NAME("book_config.txt");

// --- the settings ----------------------------------------------------------------
// One field per key, named after the key; keys whose name occurs in more than
// one section carry the section as prefix (STORE_ID, SUBSTORE_ID, DISTRIB_ID,
// SIGN_ID, REGISTER_URL…). The initial values are the defaults a missing key
// keeps. Byte keys keep the low 8 bits of the number in the file.
struct BookConfigValues
{
    // [UNIQUESID] download identifier sent with session start, connection test and order.
    QString DOWNLOADID;
    // [DIR] folder path handed to the server client.
    QString DIR1 = QStringLiteral("d:\\book\\");
    // [URL] base addresses of the web service.
    QString URL1;
    QString URL2;
    // [URL] CAFILE: a CA bundle that the service's certificates are checked
    // against instead of the system's; empty uses the system's. Signed with
    // the addresses when it has a value.
    QString CAFILE;
    // [STORE] store identifier (the program refuses to start when empty) and link type.
    QString STORE_ID = QStringLiteral("1");
    quint8 LINKTYPE = 3;
    // [SUBSTORE] sub-store identifier (must not be empty), application name
    // (window title, data folder name), extension of exported project archives
    // and the name of the store's style resources.
    QString SUBSTORE_ID = QStringLiteral("QALFOTO");
    QString SUBSTORE_NAME = QStringLiteral("Brelvano Plus");
    QString SUBSTORE_EXT = QStringLiteral("bvz");
    // [SUBSTORE] ARCHIVE_KEY: what follows the application name in the
    // password of exported project archives (never logged or shown).
    QString ARCHIVE_KEY = QStringLiteral("_K7Q2M9X4B1R8T5W3N6pZ");
    QString APP_RES;
    // [SUBSTORE] look of the interface (copied into TGenconfig).
    quint8 USED_R = 0, USED_G = 0, USED_B = 0;
    quint8 UPLOADED_R = 0, UPLOADED_G = 0, UPLOADED_B = 0;
    bool STROKE_CIRCLE = true;
    quint8 BCK_R = 0, BCK_G = 0, BCK_B = 0;
    quint8 LINE_R = 0, LINE_G = 0, LINE_B = 0, LINE_W = 0;
    QString GUI_FONT = QStringLiteral("Arial");
    bool GUI_FONT_BOLD = false;
    bool FULL_STROKE_BUTTONS = false;
    // Button colours are whole numbers; the holder keeps their low byte.
    int BUTTONS_IDLE_BCK_R = 0, BUTTONS_IDLE_BCK_G = 0, BUTTONS_IDLE_BCK_B = 0;
    int BUTTONS_OVER_BCK_R = 0, BUTTONS_OVER_BCK_G = 0, BUTTONS_OVER_BCK_B = 0;
    int BUTTONS_PRESSED_BCK_R = 0, BUTTONS_PRESSED_BCK_G = 0, BUTTONS_PRESSED_BCK_B = 0;
    int BUTTONS_IDLE_FILET_R = 0, BUTTONS_IDLE_FILET_G = 0, BUTTONS_IDLE_FILET_B = 0;
    int BUTTONS_OVER_FILET_R = 0, BUTTONS_OVER_FILET_G = 0, BUTTONS_OVER_FILET_B = 0;
    int BUTTONS_PRESSED_FILET_R = 0, BUTTONS_PRESSED_FILET_G = 0, BUTTONS_PRESSED_FILET_B = 0;
    quint8 DEGRAD1_R = 0, DEGRAD1_G = 0, DEGRAD1_B = 0;
    quint8 DEGRAD2_R = 0, DEGRAD2_G = 0, DEGRAD2_B = 0;
    quint8 TV1_R = 0, TV1_G = 0, TV1_B = 0;
    quint8 TV2_R = 0, TV2_G = 0, TV2_B = 0;
    quint8 SB1_R = 0, SB1_G = 0, SB1_B = 0;
    quint8 SB2_R = 0, SB2_G = 0, SB2_B = 0;
    quint8 THUMBS_SELECT_R = 0, THUMBS_UNSELECT_R = 0, THUMBS_SELECT_BCK_R = 0, THUMBS_UNSELECT_BCK_R = 0;
    // [DISTRIB] distributor identifier and professional customer flag.
    QString DISTRIB_ID = QStringLiteral("6");
    bool PROFESIONAL = false;
    // [HELP] help addresses per designer section.
    QString IMAURL, TEXTURL, CLIPARTURL, RECTANGLEURL, CALENDARURL, MYIMASURL, BCKSURL, MASKSURL, FRAMESURL,
        TEMPLATESURL, PAGESURL, CLIPARTSURL;
    // [PRICES] prices without tax; no price breakdown.
    bool VATNOSHOW = false;
    bool DESNOSHOW = false;
    // [IMAGES] pictures of the start screen.
    QString LOGO, LOGO_ALT, LOGOMINI, LOGOJOBNUM, INFO, APPLOGO, BACK_MAIN;
    // [REGISTER] registration and shop pages (the session start may replace them).
    QString REGISTER_URL, REGISTER_URL2, REGISTER_URL3, REGISTER_URL4, REGISTER_URL5;
    // [EDITOR]
    bool BACKISCLOSE = false;
    int SAVEREMINDER = 0;
    bool EXTRAQ = false;
    // [OLDSOFTWARE] the previous desktop program of the product, whose
    // projects the project browser lists for one store: its name as shown,
    // the word its documents sub-folders contain, its project extension, its
    // download page (https; empty: no download offered) and the store and
    // sub-store that list its projects (empty: none).
    QString OLDSOFTWARE_NAME = QStringLiteral("Brelvano");
    QString OLDSOFTWARE_WORD = QStringLiteral("brelvano");
    QString OLDSOFTWARE_EXT = QStringLiteral("bvo");
    QString OLDSOFTWARE_DOWNLOAD;
    QString OLDSOFTWARE_STORE = QStringLiteral("1");
    QString OLDSOFTWARE_SUBSTORE = QStringLiteral("QALFOTO");
    // [SIGN] signatures of the service and store entries and of the link type.
    QString SIGN_ID;
    QString SIGN_ID2;

    BookConfigValues();
};

// The process-wide settings. Mutable only for the session start's [REGISTER]
// replacements and for tests.
BookConfigValues &bookConfig();

// --- module lifecycle ------------------------------------------------------------
// The first call of main: takes the program's path and reads the configuration
// file beside it (ReadConfig()). main then checks ConfigError().
void initSettingsModule();
// The last call of main: drops the text tables and the settings' texts.
void finalizeSettingsModule();

// The running program's full path, and its folder with a trailing "/".
QString programPath();
QString programFolder();

// --- reading ---------------------------------------------------------------------------
// Reads programFolder() + "book_config.txt".
void ReadConfig();
// Reads the given file into bookConfig() and the text tables (both start from
// their defaults), checks the signatures and sets ConfigError/ConfigMessage:
// "fileexists=FALSE", "signature 1 error", "signature 2 error" (the later one
// wins), a percent-decoding error of a TEXT_ value, or on success
// "ReadConfig:OK:" + path + ":" + DIR1.
void ReadConfig(const QString &path);
// Whether the last ReadConfig failed; the program then shows
// "Error al leer el fichero de configuración:" + ConfigMessage() and stops.
bool ConfigError();
QString ConfigMessage();

// Reads the settings keys of one file into cfg (no signature check, no module
// state). The signing tool uses it to sign exactly what the program reads.
void readBookConfigValues(const TCustomReadOnlyIniFile &ini, BookConfigValues &cfg);

// --- signatures -------------------------------------------------------------------------
// 40 upper-case hexadecimal digits of SHA-1 over value, the build's label and
// the build's salt.
QString ConfigSignature(const QByteArray &value);
// What [SIGN] ID signs: URL1, URL2, the store, sub-store and distributor
// identifiers, PROFESIONAL, VATNOSHOW, DESNOSHOW ("-1"/"0"), SAVEREMINDER and
// EXTRAQ, concatenated, in Windows-1252; then, when [URL] CAFILE has a value,
// that value in UTF-8 (a file without it keeps the plain signature).
QByteArray configSignedText(const BookConfigValues &cfg);
// What [SIGN] ID2 signs: LINKTYPE in decimal.
QByteArray ConfigSignedLinkType(const BookConfigValues &cfg);
// The build's word that, written as ID or ID2, skips that check.
QString configSignKeyword();

// --- service addresses --------------------------------------------------------------------
QString GetUrl1();
QString GetUrl2();
// The addresses as first read (nothing changes them afterwards).
QString GetInitUrl1();
QString GetInitUrl2();

// --- start screen texts ---------------------------------------------------------------------
// The [TEXT_INTRO1], [TEXT_INTRO2], [TEXT_NEWREG], [TEXT_REMPWD] text in a
// language (letter case ignored), else the section's first text, else empty.
QString GetTextIntro1(const QString &lang);
QString GetTextIntro2(const QString &lang);
QString GetTextNewReg(const QString &lang);
QString GetTextRemPwd(const QString &lang);

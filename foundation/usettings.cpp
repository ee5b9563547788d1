/*
 * Reads the installation's ini file into one process-wide state, checks two signatures over its
 * values and answers later queries from that state. A table ties each section and key to a member
 * of BookConfigValues and a conversion, which readEntry applies. ReadConfig resets the state,
 * fills it, checks it and loads the text tables, and reports its outcome through ConfigError and
 * ConfigMessage. initSettingsModule has to run before the getters can return what the file holds.
 */
#include "usettings.h"

#include "CEVersionInfo.h"
#include "ReadOnlyIniFiles.h"
#include "ansicodepage.h"
#include "buildsettings.h"
#include "exceptions.h"
#include "ustrutils.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFileInfo>

namespace {

// What the module remembers between calls. initUrl1 and initUrl2 are separate copies, so they keep
// the addresses from the file even when config is changed through bookConfig().
struct ModuleState
{
    BookConfigValues config;
    bool configError = false;
    QString configMessage;
    QString initUrl1;
    QString initUrl2;
    WebWordList textIntro1;
    WebWordList textIntro2;
    WebWordList textNewReg;
    WebWordList textRemPwd;
    QString programPath;
};

ModuleState &state()
{
    // Built on the first call, so it is ready however early in the program's start a caller needs
    // it.
    static ModuleState s;
    return s;
}

// How a key's text becomes its setting.
enum class Kind {
    Text,        // as read
    Byte,        // integer, low 8 bits kept
    Integer,     // integer ("0x" hexadecimal allowed)
    FlagNumber,  // integer, true when not 0
    FlagText,    // StrToBoolDefault of the text, default false
    IntegerText, // StrToIntDefault of the text
};

// One row of the settings table. Only the member pointer that suits kind is set and the others
// stay null; readEntry follows the pointer that kind selects without testing it, so the two must
// agree. The builder functions below keep them paired.
struct Entry
{
    const char *section;
    const char *key;
    Kind kind;
    QString BookConfigValues::*text = nullptr;
    quint8 BookConfigValues::*byte = nullptr;
    int BookConfigValues::*integer = nullptr;
    bool BookConfigValues::*flag = nullptr;
};

// The builders fill Entry by position, with a nullptr for each slot before their own. Reordering
// the pointer members of Entry means changing these lists too.
Entry text(const char *s, const char *k, QString BookConfigValues::*f)
{
    return {s, k, Kind::Text, f};
}
Entry byte(const char *s, const char *k, quint8 BookConfigValues::*f)
{
    return {s, k, Kind::Byte, nullptr, f};
}
Entry integer(const char *s, const char *k, int BookConfigValues::*f)
{
    return {s, k, Kind::Integer, nullptr, nullptr, f};
}
// Uses the same member slot as integer(); only kind differs, and with it the way the text is
// parsed.
Entry intText(const char *s, const char *k, int BookConfigValues::*f)
{
    return {s, k, Kind::IntegerText, nullptr, nullptr, f};
}
Entry flagNum(const char *s, const char *k, bool BookConfigValues::*f)
{
    return {s, k, Kind::FlagNumber, nullptr, nullptr, nullptr, f};
}
Entry flagText(const char *s, const char *k, bool BookConfigValues::*f)
{
    return {s, k, Kind::FlagText, nullptr, nullptr, nullptr, f};
}

using C = BookConfigValues;

// Every settings key in reading order; defaults are BookConfigValues's initial values.
const Entry kEntries[] = {
    text("UNIQUESID", "DOWNLOADID", &C::DOWNLOADID),
    text("DIR", "DIR1", &C::DIR1),
    text("URL", "URL1", &C::URL1),
    text("URL", "URL2", &C::URL2),
    text("URL", "CAFILE", &C::CAFILE),
    text("STORE", "ID", &C::STORE_ID),
    byte("STORE", "LINKTYPE", &C::LINKTYPE),
    text("SUBSTORE", "ID", &C::SUBSTORE_ID),
    text("SUBSTORE", "NAME", &C::SUBSTORE_NAME),
    text("SUBSTORE", "EXT", &C::SUBSTORE_EXT),
    text("SUBSTORE", "ARCHIVE_KEY", &C::ARCHIVE_KEY),
    text("OLDSOFTWARE", "NAME", &C::OLDSOFTWARE_NAME),
    text("OLDSOFTWARE", "WORD", &C::OLDSOFTWARE_WORD),
    text("OLDSOFTWARE", "EXT", &C::OLDSOFTWARE_EXT),
    text("OLDSOFTWARE", "DOWNLOAD", &C::OLDSOFTWARE_DOWNLOAD),
    text("OLDSOFTWARE", "STORE", &C::OLDSOFTWARE_STORE),
    text("OLDSOFTWARE", "SUBSTORE", &C::OLDSOFTWARE_SUBSTORE),
    text("SUBSTORE", "APP_RES", &C::APP_RES),
    byte("SUBSTORE", "USED_R", &C::USED_R),
    byte("SUBSTORE", "USED_G", &C::USED_G),
    byte("SUBSTORE", "USED_B", &C::USED_B),
    byte("SUBSTORE", "UPLOADED_R", &C::UPLOADED_R),
    byte("SUBSTORE", "UPLOADED_G", &C::UPLOADED_G),
    byte("SUBSTORE", "UPLOADED_B", &C::UPLOADED_B),
    flagNum("SUBSTORE", "STROKE_CIRCLE", &C::STROKE_CIRCLE),
    byte("SUBSTORE", "BCK_R", &C::BCK_R),
    byte("SUBSTORE", "BCK_G", &C::BCK_G),
    byte("SUBSTORE", "BCK_B", &C::BCK_B),
    byte("SUBSTORE", "LINE_R", &C::LINE_R),
    byte("SUBSTORE", "LINE_G", &C::LINE_G),
    byte("SUBSTORE", "LINE_B", &C::LINE_B),
    byte("SUBSTORE", "LINE_W", &C::LINE_W),
    text("SUBSTORE", "GUI_FONT", &C::GUI_FONT),
    flagNum("SUBSTORE", "GUI_FONT_BOLD", &C::GUI_FONT_BOLD),
    flagNum("SUBSTORE", "FULL_STROKE_BUTTONS", &C::FULL_STROKE_BUTTONS),
    integer("SUBSTORE", "BUTTONS_IDLE_BCK_R", &C::BUTTONS_IDLE_BCK_R),
    integer("SUBSTORE", "BUTTONS_IDLE_BCK_G", &C::BUTTONS_IDLE_BCK_G),
    integer("SUBSTORE", "BUTTONS_IDLE_BCK_B", &C::BUTTONS_IDLE_BCK_B),
    integer("SUBSTORE", "BUTTONS_OVER_BCK_R", &C::BUTTONS_OVER_BCK_R),
    integer("SUBSTORE", "BUTTONS_OVER_BCK_G", &C::BUTTONS_OVER_BCK_G),
    integer("SUBSTORE", "BUTTONS_OVER_BCK_B", &C::BUTTONS_OVER_BCK_B),
    integer("SUBSTORE", "BUTTONS_PRESSED_BCK_R", &C::BUTTONS_PRESSED_BCK_R),
    integer("SUBSTORE", "BUTTONS_PRESSED_BCK_G", &C::BUTTONS_PRESSED_BCK_G),
    integer("SUBSTORE", "BUTTONS_PRESSED_BCK_B", &C::BUTTONS_PRESSED_BCK_B),
    integer("SUBSTORE", "BUTTONS_IDLE_FILET_R", &C::BUTTONS_IDLE_FILET_R),
    integer("SUBSTORE", "BUTTONS_IDLE_FILET_G", &C::BUTTONS_IDLE_FILET_G),
    integer("SUBSTORE", "BUTTONS_IDLE_FILET_B", &C::BUTTONS_IDLE_FILET_B),
    integer("SUBSTORE", "BUTTONS_OVER_FILET_R", &C::BUTTONS_OVER_FILET_R),
    integer("SUBSTORE", "BUTTONS_OVER_FILET_G", &C::BUTTONS_OVER_FILET_G),
    integer("SUBSTORE", "BUTTONS_OVER_FILET_B", &C::BUTTONS_OVER_FILET_B),
    integer("SUBSTORE", "BUTTONS_PRESSED_FILET_R", &C::BUTTONS_PRESSED_FILET_R),
    integer("SUBSTORE", "BUTTONS_PRESSED_FILET_G", &C::BUTTONS_PRESSED_FILET_G),
    integer("SUBSTORE", "BUTTONS_PRESSED_FILET_B", &C::BUTTONS_PRESSED_FILET_B),
    byte("SUBSTORE", "DEGRAD1_R", &C::DEGRAD1_R),
    byte("SUBSTORE", "DEGRAD1_G", &C::DEGRAD1_G),
    byte("SUBSTORE", "DEGRAD1_B", &C::DEGRAD1_B),
    byte("SUBSTORE", "DEGRAD2_R", &C::DEGRAD2_R),
    byte("SUBSTORE", "DEGRAD2_G", &C::DEGRAD2_G),
    byte("SUBSTORE", "DEGRAD2_B", &C::DEGRAD2_B),
    byte("SUBSTORE", "TV1_R", &C::TV1_R),
    byte("SUBSTORE", "TV1_G", &C::TV1_G),
    byte("SUBSTORE", "TV1_B", &C::TV1_B),
    byte("SUBSTORE", "TV2_R", &C::TV2_R),
    byte("SUBSTORE", "TV2_G", &C::TV2_G),
    byte("SUBSTORE", "TV2_B", &C::TV2_B),
    byte("SUBSTORE", "SB1_R", &C::SB1_R),
    byte("SUBSTORE", "SB1_G", &C::SB1_G),
    byte("SUBSTORE", "SB1_B", &C::SB1_B),
    byte("SUBSTORE", "SB2_R", &C::SB2_R),
    byte("SUBSTORE", "SB2_G", &C::SB2_G),
    byte("SUBSTORE", "SB2_B", &C::SB2_B),
    byte("SUBSTORE", "THUMBS_SELECT_R", &C::THUMBS_SELECT_R),
    byte("SUBSTORE", "THUMBS_UNSELECT_R", &C::THUMBS_UNSELECT_R),
    byte("SUBSTORE", "THUMBS_SELECT_BCK_R", &C::THUMBS_SELECT_BCK_R),
    byte("SUBSTORE", "THUMBS_UNSELECT_BCK_R", &C::THUMBS_UNSELECT_BCK_R),
    text("DISTRIB", "ID", &C::DISTRIB_ID),
    flagText("DISTRIB", "PROFESIONAL", &C::PROFESIONAL),
    text("HELP", "IMAURL", &C::IMAURL),
    text("HELP", "TEXTURL", &C::TEXTURL),
    text("HELP", "CLIPARTURL", &C::CLIPARTURL),
    text("HELP", "RECTANGLEURL", &C::RECTANGLEURL),
    text("HELP", "CALENDARURL", &C::CALENDARURL),
    text("HELP", "MYIMASURL", &C::MYIMASURL),
    text("HELP", "BCKSURL", &C::BCKSURL),
    text("HELP", "MASKSURL", &C::MASKSURL),
    text("HELP", "FRAMESURL", &C::FRAMESURL),
    text("HELP", "TEMPLATESURL", &C::TEMPLATESURL),
    text("HELP", "PAGESURL", &C::PAGESURL),
    text("HELP", "CLIPARTSURL", &C::CLIPARTSURL),
    flagText("PRICES", "VATNOSHOW", &C::VATNOSHOW),
    flagText("PRICES", "DESNOSHOW", &C::DESNOSHOW),
    text("IMAGES", "LOGO", &C::LOGO),
    text("IMAGES", "LOGO_ALT", &C::LOGO_ALT),
    text("IMAGES", "LOGOMINI", &C::LOGOMINI),
    text("IMAGES", "LOGOJOBNUM", &C::LOGOJOBNUM),
    text("IMAGES", "INFO", &C::INFO),
    text("IMAGES", "APPLOGO", &C::APPLOGO),
    text("IMAGES", "BACK_MAIN", &C::BACK_MAIN),
    text("REGISTER", "URL", &C::REGISTER_URL),
    text("REGISTER", "URL2", &C::REGISTER_URL2),
    text("REGISTER", "URL3", &C::REGISTER_URL3),
    text("REGISTER", "URL4", &C::REGISTER_URL4),
    text("REGISTER", "URL5", &C::REGISTER_URL5),
    flagText("EDITOR", "BACKISCLOSE", &C::BACKISCLOSE),
    intText("EDITOR", "SAVEREMINDER", &C::SAVEREMINDER),
    flagText("EDITOR", "EXTRAQ", &C::EXTRAQ),
};

// The field's current value is passed as the default, so a missing key leaves it unchanged.
// FlagText is the exception.
void readEntry(const TCustomReadOnlyIniFile &ini, const Entry &e, BookConfigValues &cfg)
{
    const QString section = QLatin1String(e.section);
    const QString key = QLatin1String(e.key);
    switch (e.kind) {
    case Kind::Text:
        cfg.*e.text = ini.ReadString(section, key, cfg.*e.text);
        break;
    case Kind::Byte:
        // The mask wraps numbers outside 0 to 255 instead of limiting them: 300 becomes 44 and -1
        // becomes 255.
        cfg.*e.byte = static_cast<quint8>(ini.ReadInteger(section, key, cfg.*e.byte) & 0xFF);
        break;
    case Kind::Integer:
        cfg.*e.integer = ini.ReadInteger(section, key, cfg.*e.integer);
        break;
    case Kind::IntegerText:
        // The current number serves twice: as the text for a missing key and as the result when
        // the text is not a number. A SAVEREMINDER of "abc" thus keeps its initial 0.
        cfg.*e.integer = StrToIntDefault(ini.ReadString(section, key, QString::number(cfg.*e.integer)), cfg.*e.integer);
        break;
    case Kind::FlagNumber:
        cfg.*e.flag = ini.ReadBool(section, key, cfg.*e.flag);
        break;
    case Kind::FlagText:
        // A missing key or an unrecognised text gives false whatever the field held before, so a
        // flag of this kind cannot have true as its default.
        cfg.*e.flag = StrToBoolDefault(ini.ReadString(section, key, QString()), false);
        break;
    }
}

// Appends (key, percent-decoded value) per key of the section, in file order.
void readTextTable(const TCustomReadOnlyIniFile &ini, const QString &section, WebWordList &table)
{
    // The section's keys are not known beforehand, so they are listed first and then read one by
    // one. They are the languages that the GetText functions look up. A value that cannot be
    // decoded throws, which ends the whole read in ReadConfig.
    QStringList keys;
    ini.ReadSection(section, keys);
    for (const QString &key : keys)
        table.append(TWebWord(key, PercentDecode(ini.ReadString(section, key, QString()))));
}

// A check that the build's keyword does not skip.
bool signatureFails(const QString &stored, const QByteArray &signedText)
{
    if (stored == QLatin1String(PHOTOBOOK_SIGN_KEYWORD))
        return false;
    // The comparison is exact. ConfigSignature returns upper-case digits, so the same signature
    // written in lower case does not match.
    return ConfigSignature(signedText) != stored;
}

// Puts the settings, initial addresses and text tables back to their starting values, so that a
// key missing from a newly read file does not keep the value of an earlier one. configError,
// configMessage and programPath are left to the callers.
void resetState()
{
    ModuleState &s = state();
    s.config = BookConfigValues();
    s.initUrl1.clear();
    s.initUrl2.clear();
    s.textIntro1.clear();
    s.textIntro2.clear();
    s.textNewReg.clear();
    s.textRemPwd.clear();
}

QString runningProgramPath()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath();
    // main has not made the application object yet.
    return runningProgramFile();
}

} // namespace

// URL1 gets its default from the build settings; the other defaults are the member initialisers in
// the header.
BookConfigValues::BookConfigValues() : URL1(QStringLiteral(PHOTOBOOK_DEFAULT_URL1)) {}

BookConfigValues &bookConfig()
{
    return state().config;
}

void initSettingsModule()
{
    resetState();
    // The path has to be stored before ReadConfig, which finds the file through programFolder().
    state().programPath = runningProgramPath();
    ReadConfig();
}

void finalizeSettingsModule()
{
    // The state object itself lives on, so the getters can still be called and return defaults.
    // configError and programPath keep their values.
    resetState();
    state().configMessage.clear();
}

QString programPath()
{
    return state().programPath;
}

QString programFolder()
{
    // Before initSettingsModule has stored the path it is worked out afresh, so the folder is
    // available at that stage too. A program at "/opt/app/book" gives "/opt/app/".
    const QString path = state().programPath.isEmpty() ? runningProgramPath() : state().programPath;
    return QFileInfo(path).absolutePath() + QLatin1Char('/');
}

// The [SIGN] keys are not in the table, so SIGN_ID and SIGN_ID2 keep what cfg held. Fields whose
// keys are missing also keep the caller's values, except FlagText ones, so pass a fresh object to
// get the defaults.
void readBookConfigValues(const TCustomReadOnlyIniFile &ini, BookConfigValues &cfg)
{
    for (const Entry &e : kEntries)
        readEntry(ini, e, cfg);
}

void ReadConfig()
{
    ReadConfig(programFolder() + CONFIG_FILE_NAME);
}

void ReadConfig(const QString &path)
{
    ModuleState &s = state();
    // Resetting before the file is looked at means that a failed read leaves defaults, not the
    // settings of an earlier file.
    resetState();
    s.configError = false;
    s.configMessage.clear();
    try {
        // isFile is also false for a folder of that name. Throwing here sends a missing file
        // through the same handler as a read error.
        if (!QFileInfo(path).isFile())
            throw Exception(QStringLiteral("fileexists=FALSE"));
        const TReadOnlyIniFile ini(path);
        BookConfigValues &cfg = s.config;
        readBookConfigValues(ini, cfg);
        // Copied before the signature checks, so both addresses are available even when a check
        // fails.
        s.initUrl1 = cfg.URL1;
        s.initUrl2 = cfg.URL2;

        cfg.SIGN_ID = ini.ReadString(QStringLiteral("SIGN"), QStringLiteral("ID"), QString());
        // A failed check does not end the read: the second check and the text tables still follow,
        // and the values stay in config. Callers therefore have to ask ConfigError() before they
        // rely on the settings.
        if (signatureFails(cfg.SIGN_ID, configSignedText(cfg))) {
            s.configError = true;
            s.configMessage = QStringLiteral("signature 1 error");
        }
        cfg.SIGN_ID2 = ini.ReadString(QStringLiteral("SIGN"), QStringLiteral("ID2"), QString());
        if (signatureFails(cfg.SIGN_ID2, ConfigSignedLinkType(cfg))) {
            s.configError = true;
            s.configMessage = QStringLiteral("signature 2 error");
        }

        // The tables are filled in this order, and a decoding error stops at the faulty value. An
        // error in TEXT_INTRO2 leaves textIntro1 complete, textIntro2 with the entries before the
        // error and the last two tables empty.
        readTextTable(ini, QStringLiteral("TEXT_INTRO1"), s.textIntro1);
        readTextTable(ini, QStringLiteral("TEXT_INTRO2"), s.textIntro2);
        readTextTable(ini, QStringLiteral("TEXT_NEWREG"), s.textNewReg);
        readTextTable(ini, QStringLiteral("TEXT_REMPWD"), s.textRemPwd);

        // Success leaves a message as well, so a non-empty ConfigMessage() is no sign of failure;
        // ConfigError() is. The condition keeps a signature message from being overwritten.
        if (!s.configError)
            s.configMessage = QStringLiteral("ReadConfig:OK:") + path + QLatin1Char(':') + cfg.DIR1;
    } catch (const Exception &e) {
        // Replaces the message of a signature error found earlier in the same read. What was read
        // before the exception stays in the state.
        s.configError = true;
        s.configMessage = e.message();
    }
}

bool ConfigError()
{
    return state().configError;
}

QString ConfigMessage()
{
    return state().configMessage;
}

QString ConfigSignature(const QByteArray &value)
{
    // Feeding the hash in three steps equals hashing value, label and salt joined in that order.
    // Changing the order, the label or the salt makes the signatures in existing files fail.
    QCryptographicHash sha1(QCryptographicHash::Sha1);
    sha1.addData(value);
    sha1.addData(QByteArrayView(PHOTOBOOK_SIGN_LABEL));
    sha1.addData(QByteArrayView(PHOTOBOOK_SIGN_SALT));
    return QString::fromLatin1(sha1.result().toHex()).toUpper();
}

QByteArray configSignedText(const BookConfigValues &cfg)
{
    // The values are joined in this fixed order with nothing between them, and a signer has to
    // build the same text. With the default settings, URL1 is followed by "1QALFOTO600000": store,
    // sub-store and distributor, then five zeros for the three flags, SAVEREMINDER and EXTRAQ.
    const QString text = cfg.URL1 + cfg.URL2 + cfg.STORE_ID + cfg.SUBSTORE_ID + cfg.DISTRIB_ID +
                         BoolToStr(cfg.PROFESIONAL) + BoolToStr(cfg.VATNOSHOW) + BoolToStr(cfg.DESNOSHOW) +
                         QString::number(cfg.SAVEREMINDER) + BoolToStr(cfg.EXTRAQ);
    // The signature covers bytes, not characters, so the encoding is part of the format. An "é"
    // counts as the single byte E9 here, but as the two bytes C3 A9 in the CAFILE part.
    QByteArray signedText = toAnsi(text);
    // The authority the service's certificates are checked against is
    // signed with the address it guards. UTF-8, so that no two paths share
    // a signature through characters the code page lacks.
    if (!cfg.CAFILE.isEmpty())
        signedText += cfg.CAFILE.toUtf8();
    return signedText;
}

QByteArray ConfigSignedLinkType(const BookConfigValues &cfg)
{
    // Signs the number as held after the reduction to one byte, not as written in the file: both 3
    // and 259 are signed as "3".
    return QByteArray::number(cfg.LINKTYPE);
}

QString configSignKeyword()
{
    return QStringLiteral(PHOTOBOOK_SIGN_KEYWORD);
}

QString GetUrl1()
{
    // Reads the live settings, so a change made through bookConfig() shows here but not in
    // GetInitUrl1().
    return state().config.URL1;
}
QString GetUrl2()
{
    return state().config.URL2;
}
QString GetInitUrl1()
{
    // Empty when the file could not be opened, whereas GetUrl1() then returns the build's default
    // address.
    return state().initUrl1;
}
QString GetInitUrl2()
{
    return state().initUrl2;
}

QString GetTextIntro1(const QString &lang)
{
    // The table holds text that readTextTable has already percent-decoded, so the result must not
    // be decoded again. The same holds for the three getters below.
    return TWebWord::GetWord(state().textIntro1, lang);
}
QString GetTextIntro2(const QString &lang)
{
    return TWebWord::GetWord(state().textIntro2, lang);
}
QString GetTextNewReg(const QString &lang)
{
    return TWebWord::GetWord(state().textNewReg, lang);
}
QString GetTextRemPwd(const QString &lang)
{
    return TWebWord::GetWord(state().textRemPwd, lang);
}

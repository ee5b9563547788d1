// The start screen's last values: what the last session start delivered,
// kept for the next start and for offline work.
#include "hookguards.h"
#include "testsupport.h"

#include "ReadOnlyIniFiles.h"
#include "lastvalues.h"
#include "uappdata.h"
#include "usettings.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using testsupport::readFile;
using testsupport::writeFile;

namespace {

// Three consecutive values make the channels differ, so a reader that swaps red and blue is
// noticed.
void setRgb(RgbBytes &c, int first)
{
    c.r = quint8(first);
    c.g = quint8(first + 1);
    c.b = quint8(first + 2);
}

// Compares channel by channel.
bool sameRgb(const RgbBytes &a, const RgbBytes &b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b;
}

// A configuration in which every kept value differs from the defaults.
void fillConfiguration(TGenconfig &g, BookConfigValues &install)
{
    g.style = QStringLiteral("look.style");
    // Starts from an empty list, so that "one.png" is certain to be the first slide.
    g.backgrounds->clearmainbacks();
    g.backgrounds->main.append(new TMainBackground(QStringLiteral("SLIDES"), QStringLiteral("one.png")));
    // The second slide is there to be lost: the file has room for one, and the round trip must
    // bring back "one.png" alone.
    g.backgrounds->main.append(new TMainBackground(QStringLiteral("SLIDES"), QStringLiteral("two.png")));
    g.logo = QStringLiteral("logo.png");
    g.logo_alt = QStringLiteral("alt.png");
    g.logomini = QStringLiteral("mini.png");
    g.logojobnum = QStringLiteral("job.png");
    g.logoinfo = QStringLiteral("info.png");
    g.applogo = QStringLiteral("app.png");
    g.guifont = QStringLiteral("Liberation Sans");
    g.guifontbold = true;
    g.fullstrokebuttons = true;
    // Each of the 21 colours takes the next three numbers, from 1, 2, 3 for the first to 61, 62,
    // 63 for the last. No value occurs twice, so a colour stored under another one's key cannot
    // pass unnoticed.
    int c = 1;
    for (RgbBytes *rgb : {&g.but_idle_bck, &g.but_over_bck, &g.but_pressed_bck, &g.but_disabled_bck,
                          &g.but_idle_filet, &g.but_over_filet, &g.but_pressed_filet, &g.but_disabled_filet,
                          &g.tvcolor, &g.tv2color, &g.trackbarcolor, &g.trackbar2color, &g.usedcolor,
                          &g.uploadedcolor, &g.bckcolor, &g.degrad1color, &g.degrad2color, &g.thumbselectcolor,
                          &g.thumbunselectcolor, &g.thumbselectbckcolor, &g.thumbunselectbckcolor}) {
        setRgb(*rgb, c);
        c += 3;
    }
    g.app_res = QStringLiteral("res.zip");
    // Not all switches are set to true. This one and permanentGallery are false, so a reader that
    // returned true for everything would fail.
    g.stroke_circle = false;
    // The line colour has a fourth member, w, which is kept under a key of its own.
    g.linecolor = {200, 201, 202, 3};
    g.thumbcolorw = 6;
    g.backgrounds->maquetador = QStringLiteral("editor.jpg");
    g.showguias = true;
    g.permanentGallery = false;
    g.autocrop = true;
    g.data->uploadsize = 2400;
    g.data->uploadsize2 = 31;
    g.data->uploadresizequality = 92;
    g.data->uploadresizeformat = QStringLiteral("PNG");
    g.data->imasperpage = 64;
    g.data->downloadinjng = true;
    g.vatnoshow = true;
    g.pricedesglosenoshow = true;
    THelpUrldata &h = *g.helpurl;
    // Numbers the twelve addresses from 0 to 11, so mixed-up help pages can be told apart.
    int n = 0;
    for (QString *url : {&h.ima, &h.text, &h.clipart, &h.calendar, &h.rectangle, &h.myimas, &h.bcks, &h.masks,
                         &h.frames, &h.templates, &h.pages, &h.cliparts})
        *url = QStringLiteral("https://help.example.com/%1").arg(n++);
    install.REGISTER_URL = QStringLiteral("https://shop.example.com/register");
    // The value itself contains "=" and "&", so reading must split the line at the first "=" and
    // keep the rest whole.
    install.REGISTER_URL2 = QStringLiteral("https://shop.example.com/cart?a=1&b=2");
    // An empty address has to come back empty and not be replaced by something else.
    install.REGISTER_URL3 = QString();
    install.REGISTER_URL4 = QStringLiteral("https://shop.example.com/faq");
    install.REGISTER_URL5 = QStringLiteral("mailto:help@example.com");
}

class LastValues : public ::testing::Test
{
protected:
    // The GENERAL folder is not created by the fixture, so the first write has to create it.
    QString file() const { return dir.filePath(QStringLiteral("GENERAL/config.txt")); }

    // The tests overwrite the shared bookConfig(), so every test holds its own guard for it.
    BookConfigGuard config;
    QTemporaryDir dir;
};

} // namespace

TEST_F(LastValues, WrittenAndReadBackTheConfigurationIsRestored)
{
    TGenconfig written;
    fillConfiguration(written, bookConfig());
    // A copy, because the shared configuration is reset before reading and the expected addresses
    // would be lost with it.
    const BookConfigValues install = bookConfig();
    writeLastValues(file(), written, bookConfig());

    // After this reset, and with a new TGenconfig, matching values can only have come from the
    // file.
    bookConfig() = BookConfigValues();
    TGenconfig g;
    readLastValues(TReadOnlyIniFile(file()), g, bookConfig());

    EXPECT_EQ(g.style, written.style);
    // The size is asserted first because the next checks use element 0.
    ASSERT_EQ(g.backgrounds->main.size(), 1); // the first slide only
    EXPECT_EQ(g.backgrounds->main[0]->dir, QStringLiteral("SLIDES"));
    EXPECT_EQ(g.backgrounds->main[0]->filename, QStringLiteral("one.png"));
    EXPECT_EQ(g.backgrounds->maquetador, written.backgrounds->maquetador);
    const std::pair<QString *, QString *> texts[] = {
        {&g.logo, &written.logo},         {&g.logo_alt, &written.logo_alt}, {&g.logomini, &written.logomini},
        {&g.logojobnum, &written.logojobnum}, {&g.logoinfo, &written.logoinfo}, {&g.applogo, &written.applogo},
        {&g.guifont, &written.guifont},   {&g.app_res, &written.app_res}};
    for (const auto &[mine, theirs] : texts)
        EXPECT_EQ(*mine, *theirs);
    EXPECT_TRUE(g.guifontbold && g.fullstrokebuttons && !g.stroke_circle && g.showguias && !g.permanentGallery &&
                g.autocrop && g.vatnoshow && g.pricedesglosenoshow && g.data->downloadinjng);
    // Pointers to members let one loop compare the same field in both configurations. The text
    // beside each one names the colour that differs.
    const std::pair<RgbBytes TGenconfig::*, const char *> colours[] = {
        {&TGenconfig::but_idle_bck, "idle bck"},       {&TGenconfig::but_over_bck, "over bck"},
        {&TGenconfig::but_pressed_bck, "pressed bck"}, {&TGenconfig::but_disabled_bck, "disabled bck"},
        {&TGenconfig::but_idle_filet, "idle filet"},   {&TGenconfig::but_over_filet, "over filet"},
        {&TGenconfig::but_pressed_filet, "pressed"},   {&TGenconfig::but_disabled_filet, "disabled"},
        {&TGenconfig::tvcolor, "tv"},                  {&TGenconfig::tv2color, "tv2"},
        {&TGenconfig::trackbarcolor, "sb"},            {&TGenconfig::trackbar2color, "sb2"},
        {&TGenconfig::usedcolor, "used"},              {&TGenconfig::uploadedcolor, "uploaded"},
        {&TGenconfig::bckcolor, "bck"},                {&TGenconfig::degrad1color, "degrad1"},
        {&TGenconfig::degrad2color, "degrad2"},        {&TGenconfig::thumbselectcolor, "thumbselect"},
        {&TGenconfig::thumbunselectcolor, "thumbunselect"}, {&TGenconfig::thumbselectbckcolor, "selectbck"},
        {&TGenconfig::thumbunselectbckcolor, "unselectbck"}};
    for (const auto &[colour, name] : colours)
        EXPECT_TRUE(sameRgb(g.*colour, written.*colour)) << name;
    // The red channel and the width confirm that the four-part colour is not cut down to an
    // ordinary one.
    EXPECT_EQ(g.linecolor.r, 200);
    EXPECT_EQ(g.linecolor.w, 3);
    EXPECT_EQ(g.thumbcolorw, 6);
    EXPECT_EQ(g.data->uploadsize, 2400);
    EXPECT_EQ(g.data->uploadsize2, 31);
    EXPECT_EQ(g.data->uploadresizequality, 92);
    EXPECT_EQ(g.data->uploadresizeformat, QStringLiteral("PNG"));
    EXPECT_EQ(g.data->imasperpage, 64);
    EXPECT_EQ(g.helpurl->ima, written.helpurl->ima);
    EXPECT_EQ(g.helpurl->calendar, written.helpurl->calendar);
    EXPECT_EQ(g.helpurl->cliparts, written.helpurl->cliparts);
    EXPECT_EQ(bookConfig().REGISTER_URL, install.REGISTER_URL);
    EXPECT_EQ(bookConfig().REGISTER_URL2, install.REGISTER_URL2);
    EXPECT_EQ(bookConfig().REGISTER_URL3, QString());
    EXPECT_EQ(bookConfig().REGISTER_URL5, install.REGISTER_URL5);

    // One section, every key on its line in the table's order, Booleans as 1
    // and 0.
    QStringList lines = QString::fromLatin1(readFile(file())).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // Takes the section header off the list, so the lines that remain are the keys. A second
    // section header would show up as a wrong key below.
    ASSERT_EQ(lines.takeFirst(), QStringLiteral("[LASTVALUES]"));
    QStringList keys;
    // Keeps the part before the first "=", so an address with "=" in its value does not disturb
    // the key.
    for (const QString &line : lines)
        keys << line.section(QLatin1Char('='), 0, 0);
    // Comparing the lists checks presence, order and duplicates together. The fixed count then
    // makes adding or removing a key a deliberate change here too.
    EXPECT_EQ(keys, lastValuesKeys());
    EXPECT_EQ(keys.size(), 111);
    EXPECT_TRUE(lines.contains(QStringLiteral("APP_GUI_FONT_BOLD=1")));
    EXPECT_TRUE(lines.contains(QStringLiteral("APP_STROKE_CIRCLE=0")));
    EXPECT_TRUE(lines.contains(QStringLiteral("APP_LINE_COLOR_W=3")));
}

TEST_F(LastValues, DamagedOrMissingValuesKeepWhatTheConfigurationHolds)
{
    // Mixes usable entries with an empty slide name, colour values outside 0 to 255, a word where
    // a number belongs and an empty number. Keys such as LOGO_ALT are left out.
    writeFile(file(), "[OTHER]\r\nKEEP=me\r\n"
                      "[LASTVALUES]\r\n"
                      "STYLE=s.style\r\n"
                      "BCK_MAIN_DIR=D\r\n"
                      "BCK_MAIN=\r\n"
                      "APP_BUTTONS_IDLE_BCK_R=300\r\n"
                      "APP_BUTTONS_IDLE_BCK_G=-1\r\n"
                      "APP_UPLOADED_COLOR_B=77\r\n"
                      "APP_THUMBW=wide\r\n"
                      "UPLOAD_SIZE=\r\n"
                      "AUTOCROP=7\r\n"
                      "LOGO=l.png\r\n");
    TGenconfig g;
    // These values stand for what the installation already holds, and they differ from the file's
    // so that kept and read values can be distinguished.
    g.backgrounds->main.append(new TMainBackground(QString(), QStringLiteral("installed.png")));
    g.bckcolor = {10, 20, 30};
    g.thumbcolorw = 4;
    g.data->uploadsize = 1500;
    g.logo_alt = QStringLiteral("kept.png");
    readLastValues(TReadOnlyIniFile(file()), g, bookConfig());
    EXPECT_EQ(g.style, QStringLiteral("s.style"));
    // An empty BCK_MAIN leaves no slide, whatever the installation named.
    EXPECT_TRUE(g.backgrounds->main.isEmpty());
    // 300 - 256 = 44. In the same way -1 becomes 255, since out-of-range colours are cut to a byte
    // and not rejected.
    EXPECT_EQ(g.but_idle_bck.r, 44); // 300 keeps its low 8 bits
    EXPECT_EQ(g.but_idle_bck.g, 255);
    EXPECT_EQ(g.bckcolor.b, 30); // missing: kept, whatever APP_UPLOADED_COLOR_B holds
    EXPECT_EQ(g.uploadedcolor.b, 77);
    EXPECT_EQ(g.thumbcolorw, 4); // no number: kept
    // An empty number keeps the old value, unlike the empty BCK_MAIN, which clears the slides.
    EXPECT_EQ(g.data->uploadsize, 1500);
    EXPECT_TRUE(g.autocrop); // any number but 0
    EXPECT_EQ(g.logo, QStringLiteral("l.png"));
    EXPECT_EQ(g.logo_alt, QStringLiteral("kept.png"));

    // Writing keeps the other section.
    writeLastValues(file(), g, bookConfig());
    // Opened after the write, so it sees the file as it was saved.
    const TReadOnlyIniFile after(file());
    EXPECT_EQ(after.ReadString(QStringLiteral("OTHER"), QStringLiteral("KEEP"), QString()), QStringLiteral("me"));
    // The file now holds 44 and not the 300 it had before, because writing takes the value from
    // the configuration.
    EXPECT_EQ(after.ReadString(QStringLiteral("LASTVALUES"), QStringLiteral("APP_BUTTONS_IDLE_BCK_R"), QString()),
              QStringLiteral("44"));
}

TEST_F(LastValues, AMissingFileEmptiesTheSlidesAndTheStyleOnly)
{
    TGenconfig g;
    g.style = QStringLiteral("look.style");
    g.logo = QStringLiteral("logo.png");
    g.backgrounds->main.append(new TMainBackground(QString(), QStringLiteral("one.png")));
    bookConfig().REGISTER_URL = QStringLiteral("https://shop.example.com/register");
    // Reading a file that does not exist is no error. It acts like a file without any keys.
    readLastValues(TReadOnlyIniFile(dir.filePath(QStringLiteral("missing.txt"))), g, bookConfig());
    // The style and the slides do not fall back on what was there before. The logo and the shop's
    // address do, like the other missing values in the test above.
    EXPECT_TRUE(g.style.isEmpty());
    EXPECT_TRUE(g.backgrounds->main.isEmpty());
    EXPECT_EQ(g.logo, QStringLiteral("logo.png"));
    EXPECT_EQ(bookConfig().REGISTER_URL, QStringLiteral("https://shop.example.com/register"));
}

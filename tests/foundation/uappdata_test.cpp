/*
 * Tests how TGenconfig is filled and how it is copied. The first test writes and signs a
 * configuration, lets ReadConfig load it into the shared settings, and then constructs an object
 * that takes its values from there. The second fills one object by hand, assigns it to another and
 * destroys the source, so that the nested objects must have been copied and not shared.
 */
#include "ansicodepage.h"
#include "configsigning.h"
#include "testsupport.h"
#include "uappdata.h"
#include "usettings.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

TEST(Genconfig, TakesTheInstallationConfiguration)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("book_config.txt");
    testsupport::writeFile(path,
                           "[SUBSTORE]\nTHUMBS_SELECT_R=200\nBUTTONS_OVER_FILET_G=300\nLINE_W=3\nSB2_B=9\n"
                           "GUI_FONT=Verdana\nGUI_FONT_BOLD=1\nAPP_RES=blue\n"
                           "[HELP]\nTEMPLATESURL=t\nPAGESURL=p\n[EDITOR]\nSAVEREMINDER=10\n[PRICES]\nDESNOSHOW=1\n");
    // The signature must be in the file before ReadConfig, which otherwise reports a configuration
    // error and ends the test at the assertion below.
    signConfigFile(path);
    ReadConfig(path);
    ASSERT_FALSE(ConfigError()) << qPrintable(ConfigMessage());

    // Constructed after ReadConfig, because the constructor takes the values as they stand at that
    // moment. Keys that the file leaves out show their defaults, such as 0 for the green and blue
    // of thumbselectcolor.
    const TGenconfig g;
    EXPECT_EQ(g.thumbselectcolor.r, 200);
    EXPECT_EQ(g.thumbselectcolor.g, 0);
    EXPECT_EQ(g.thumbselectcolor.b, 0);
    EXPECT_EQ(g.thumbcolorw, 4);
    EXPECT_EQ(g.but_over_filet.g, 44); // the low byte of 300
    EXPECT_EQ(g.but_disabled_filet.g, 0);
    EXPECT_EQ(g.linecolor.w, 3);
    EXPECT_EQ(g.trackbar2color.b, 9);
    EXPECT_EQ(g.guifont, "Verdana");
    EXPECT_TRUE(g.guifontbold);
    EXPECT_TRUE(g.stroke_circle);
    EXPECT_EQ(g.app_res, "blue");
    EXPECT_EQ(g.helpurl->templates, "t");
    EXPECT_EQ(g.helpurl->pages, "p");
    EXPECT_EQ(g.savereminder, 10);
    EXPECT_TRUE(g.pricedesglosenoshow);
    EXPECT_FALSE(g.vatnoshow);
    EXPECT_TRUE(g.logo.isEmpty());
    EXPECT_FALSE(g.setted);
    EXPECT_EQ(g.data->uploadsize, 1500);
    EXPECT_EQ(g.data->uploadsize2, 29);
    EXPECT_EQ(g.data->imasperpage, 50);
    EXPECT_EQ(g.data->uploadresizequality, 80);
    EXPECT_EQ(g.data->uploadresizeformat, "JPG");
    EXPECT_EQ(g.backgrounds->main_slide_time, 3);
    EXPECT_TRUE(g.backgrounds->main.isEmpty());
    EXPECT_TRUE(g.permanentGallery);
    EXPECT_FALSE(g.autocrop);
}

TEST(Genconfig, AssignCopiesDeeply)
{
    auto source = std::make_unique<TGenconfig>();
    for (int i = 0; i < 3; ++i)
        source->backgrounds->main.append(new TMainBackground(QString("dir%1").arg(i), QString("slide%1.jpg").arg(i)));
    source->backgrounds->maquetador = "designer.jpg";
    source->backgrounds->main_slide_time = 7;
    source->helpurl->ima = "help-ima";
    source->data->uploadresizeformat = "PNG";
    source->data->downloadinjng = true;
    source->setted = true;
    source->logo = "logo.png";
    source->but_disabled_bck = TButcolor{1, 2, 3};
    source->showguias = true;

    TGenconfig copy;
    // Five old entries against three new ones: if assign appended or overwrote in place, the size
    // checked below would be 8 or 5 and not 3.
    for (int i = 0; i < 5; ++i)
        copy.backgrounds->main.append(new TMainBackground("old", "old.jpg"));
    copy.assign(*source);
    // Changes a nested object and a list element after the copy; a shared pointer would let the
    // new values show through.
    source->helpurl->ima = "changed";
    source->backgrounds->main.first()->filename = "changed.jpg";
    // Destroys the source before the checks, so the copy has to own everything that is read from
    // it below.
    source.reset();

    ASSERT_EQ(copy.backgrounds->main.size(), 3);
    EXPECT_EQ(copy.backgrounds->main.at(0)->filename, "slide0.jpg");
    EXPECT_EQ(copy.backgrounds->main.at(2)->dir, "dir2");
    EXPECT_EQ(copy.backgrounds->maquetador, "designer.jpg");
    EXPECT_EQ(copy.backgrounds->main_slide_time, 7);
    EXPECT_EQ(copy.helpurl->ima, "help-ima");
    EXPECT_EQ(copy.data->uploadresizeformat, "PNG");
    EXPECT_TRUE(copy.data->downloadinjng);
    EXPECT_TRUE(copy.setted);
    EXPECT_EQ(copy.logo, "logo.png");
    EXPECT_EQ(copy.but_disabled_bck.b, 3);
    EXPECT_TRUE(copy.showguias);
}

// The text box, the spine text and the calendar as page objects: their
// models and defaults, their property writers and the page change.
#include "errorof.h"
#include "hookguards.h"

#include "textcalendarkinds.h"
#include "ubasefmxdtp.h"
#include "udtpcalendar.h"
#include "udtpdocument.h"
#include "udtpllom.h"
#include "udtpmemo.h"
#include "utextutils.h"

#include <gtest/gtest.h>

namespace {

// Creates page objects by class name on a one-page document and checks their starting values, what
// their setters store and which change events they fire. make builds a shape and attaches it to
// the page; record then hooks its two change callbacks to the shared events list, so a test
// records after making the shape and clears the list before each step it wants to judge. The last
// test works on the calendar's static icon collections and the text measure cache, which outlive a
// single shape, and empties the collections again at its end.
class Kinds : public ::testing::Test
{
protected:
    Kinds()
    {
        // Comes before any call of make, which asks for shapes by class name.
        registerTextCalendarKinds();
        registerTextCalendarKinds(); // once is enough; again does nothing
        page = doc.NewPage(pe_all, false);
        // Minimum box sizes scale with the page, and at 426 x 296 they come out as the plain 20
        // and 10. On a page 210 wide the minimum width would be 210 / 426 * 20, about 9.86.
        page->SetSize(426, 296, false);
    }

    template<class T>
    T *make(const QString &classe)
    {
        // release() gives up the smart pointer's ownership before the shape is attached, so tests
        // hold a plain pointer and do not delete it.
        TDtpShape *s = TDtpShape::CreateFromString(classe, page->GetLayout(), page).release();
        page->AttachShape(s, true);
        // Null when the class name produced another type, which is why several tests assert the
        // result first.
        return dynamic_cast<T *>(s);
    }

    TdtpDocument doc{nullptr};
    TDtpPage *page = nullptr;
    QStringList events;

    void record(TDtpShape *s)
    {
        // The hook returns an empty string and the change then goes ahead, as the "change" entry
        // after "pre" shows.
        s->OnPreChange = [this](TDtpShape *) {
            events << "pre";
            return QString();
        };
        s->OnChange = [this](TDtpShape *) { events << "change"; };
    }
};

TEST_F(Kinds, ANewTextBox)
{
    // The model's class name works as well as the shape's own: TbaseMemo and TDtpMemo both give a
    // TDtpMemo.
    auto *memo = make<TDtpMemo>("TbaseMemo");
    ASSERT_TRUE(memo);
    EXPECT_EQ(memo->family(), ShapeFamily::memo);
    const TbaseMemo *m = memo->getxmlData();
    EXPECT_EQ(memo->Text(), "Nuevo texto");
    EXPECT_EQ(memo->FontName(), "Arial");
    EXPECT_EQ(memo->FontSize(), 12);
    EXPECT_EQ(memo->FontColor(), 0xFF000000u);
    EXPECT_EQ(memo->BackGroundColor(), 0xFFFFFFFFu);
    // The white background starts fully transparent, so a new box shows none until its alpha is
    // raised.
    EXPECT_EQ(memo->BackGroundAlpha(), 0);
    EXPECT_FALSE(memo->Bold() || memo->Italic() || memo->Underline() || memo->WordWrap() || memo->Fontautosize());
    // Horizontally 0 is centre, 1 left, 2 right and 3 justified; vertically 1 is the top.
    EXPECT_EQ(memo->HorzAlign(), 1);
    EXPECT_EQ(memo->VertAlign(), 1);
    EXPECT_EQ(memo->Rotation(), 0);
    EXPECT_EQ(memo->Fontautosize_percent(), 100);
    EXPECT_TRUE(m->fautomargin);
    EXPECT_TRUE(m->croptext()); // a saved page records the layout as it stands
    EXPECT_FALSE(memo->GetisDeftext());
    EXPECT_FLOAT_EQ(memo->minwidth(), 20);
    EXPECT_FLOAT_EQ(memo->minheight(), 10);
    EXPECT_FALSE(memo->HasWarning());
    EXPECT_TRUE(dynamic_cast<TTextFMXDtp *>(memo->control()));
}

TEST_F(Kinds, TextPropertiesGoThroughTheChangeEvents)
{
    auto *memo = make<TDtpMemo>("TDtpMemo");
    record(memo);
    const struct
    {
        const char *name;
        std::function<void()> write;
        std::function<bool()> stored;
    } writers[] = {
        {"Text", [&] { memo->setText("Hola"); }, [&] { return memo->getxmlData()->ftext == "Hola"; }},
        {"FontSize", [&] { memo->setFontSize(20); }, [&] { return memo->getxmlData()->ffontsize == 20; }},
        {"FontName", [&] { memo->setFontName("Lato"); }, [&] { return memo->getxmlData()->ffontname == "Lato"; }},
        {"Bold", [&] { memo->setBold(true); }, [&] { return memo->getxmlData()->fbold; }},
        {"HorzAlign", [&] { memo->SetHorzAlign(3); }, [&] { return memo->getxmlData()->FHorzTextAlign == 3; }},
        {"VertAlign", [&] { memo->SetVertAlign(0); }, [&] { return memo->getxmlData()->FVertTextAlign == 0; }},
        {"BackGroundAlpha", [&] { memo->setBackGroundAlpha(128); },
         [&] { return memo->getxmlData()->FBackgroundAlpha == 128; }},
        {"Bold again", [&] { memo->setBold(true); }, [&] { return memo->getxmlData()->fbold; }}, // no test for equal
    };
    for (const auto &w : writers) {
        events.clear();
        w.write();
        // Comparing the whole list checks the order and the count: one "pre", then one "change",
        // and nothing more.
        EXPECT_EQ(events, QStringList({"pre", "change"})) << w.name;
        EXPECT_TRUE(w.stored()) << w.name;
    }
    events.clear();
    memo->setFontautosize_percent(70); // stored only
    EXPECT_TRUE(events.isEmpty());
    EXPECT_EQ(memo->getxmlData()->ffontautosize_percent, 70);
    // Writes several properties at once without calling either hook, so a caller that needs the
    // events has to raise them itself.
    memo->SetTextsProps_NoEventsCall("Sin eventos", 9, 0xFF0000FFu, 0xFF00FF00u, 10);
    EXPECT_TRUE(events.isEmpty());
    EXPECT_EQ(memo->Text(), "Sin eventos");
    EXPECT_EQ(memo->FontColor(), 0xFF0000FFu);

    // Turned boxes swap their minimum sizes.
    const struct
    {
        // A quarter turn makes 20 x 10 into 10 x 20 and a half turn leaves it alone. The last row
        // brings the box back upright for the steps that follow.
        int rotation;
        float minw, minh;
    } turns[] = {{90, 10, 20}, {180, 20, 10}, {270, 10, 20}, {0, 20, 10}};
    for (const auto &t : turns) {
        memo->setRotation(t.rotation);
        EXPECT_FLOAT_EQ(memo->minwidth(), t.minw) << t.rotation;
        EXPECT_FLOAT_EQ(memo->minheight(), t.minh) << t.rotation;
    }

    // A copy takes the text with its events, and everything else unless
    // only the main properties are asked for.
    auto *copy = make<TDtpMemo>("TDtpMemo");
    memo->setFontName("Verdana");
    // The last argument limits the copy to the main properties: the text arrives while the font
    // stays at its default.
    copy->Assign(memo, false, true);
    EXPECT_EQ(copy->Text(), "Sin eventos");
    EXPECT_EQ(copy->FontName(), "Arial");
    copy->Assign(memo, false, false);
    EXPECT_EQ(copy->FontName(), "Verdana");
    // The 70 here and the 3 below were set earlier in this test, so these checks depend on the
    // steps above.
    EXPECT_EQ(copy->Fontautosize_percent(), 70);
    EXPECT_EQ(copy->HorzAlign(), 3);
}

TEST_F(Kinds, TheSpineText)
{
    auto *spine = make<TDtpLlom>("TBasellom");
    ASSERT_TRUE(spine);
    EXPECT_EQ(spine->xmldata()->ClassName(), "TBasellom");
    // An empty set of movements, where the calendar allows cropping.
    EXPECT_EQ(spine->AllowMovement(), TAllowMovement());
    EXPECT_FALSE(spine->getxmlData()->fautomargin);
    EXPECT_TRUE(spine->Fontautosize());
    EXPECT_FLOAT_EQ(spine->minheight(), 0);
    // Millimetres kept free at each end of the spine; an ordinary text box has none.
    EXPECT_EQ(spine->getextraMargeL(), 35);
    EXPECT_EQ(spine->getextraMargeR(), 35);
    EXPECT_EQ(make<TDtpMemo>("TDtpMemo")->getextraMargeL(), 0);
    // The spine is a single line, so each line break, two characters long, becomes one space.
    spine->setText("Nuestro\r\naño\r\n2026");
    EXPECT_EQ(spine->Text(), "Nuestro año 2026");
}

TEST_F(Kinds, ACalendarOfTheCurrentMonth)
{
    // Has to be in place before the calendar is made, since a new one takes its month and year
    // from the clock.
    NowHookGuard now([] { return QDateTime(QDate(2026, 11, 3), QTime(10, 0)); });
    auto *cal = make<TDtpCalendar>("TbaseCalendar");
    ASSERT_TRUE(cal);
    EXPECT_EQ(cal->family(), ShapeFamily::calendar);
    EXPECT_EQ(cal->mes(), 11);
    EXPECT_EQ(cal->any(), 2026);
    EXPECT_EQ(cal->AllowMovement(), TAllowMovement(am_crop));
    EXPECT_FLOAT_EQ(cal->minwidth(), 20);
    EXPECT_FLOAT_EQ(cal->minheight(), 10);
    EXPECT_TRUE(dynamic_cast<TCalendarFMXDtp *>(cal->control()));

    record(cal);
    cal->setMes(11); // unchanged: no undo step
    EXPECT_TRUE(events.isEmpty());
    cal->setMes(2);
    cal->setShowgridH(false);
    EXPECT_EQ(cal->GetCalendarXmlData()->fmes, 2);
    EXPECT_FALSE(cal->GetCalendarXmlData()->fshowgridH);
    // Drops the events of the two setters above, so that the next check sees only its own.
    events.clear();
    cal->setDaystonotesenabled(false);
    EXPECT_TRUE(events.isEmpty());
    EXPECT_FALSE(cal->GetCalendarXmlData()->fdaystonotesenabled);
    // Gives up the control that control() returned above, so a pointer kept from there must not be
    // used any more.
    cal->lowres();
    EXPECT_FALSE(cal->HasControl());
}

TEST_F(Kinds, APageChangeDropsTheCalendarIcons)
{
    auto *colec = new TDtpicocolec;
    colec->colec = "ICONOS";
    auto *ico = new TDtpico;
    ico->filename = "estrella.png";
    ico->bm = QImage(8, 8, QImage::Format_ARGB32_Premultiplied);
    colec->L.append(ico);
    // The list is static and shared by all calendars, so what is added here would stay for later
    // tests without the freeIcoColecs call at the end.
    TDtpCalendar::icocolecs().append(colec);
    EXPECT_EQ(colec->findico("estrella.png"), ico);
    // File names are matched exactly, capitals included.
    EXPECT_EQ(colec->findico("Estrella.png"), nullptr);

    QRectF r;
    // Puts one measurement in the cache, as finding it empty after the page change would otherwise
    // prove nothing.
    MeasureTextCached(TextCanvas(), TextLayout(), r, "hola", false, false, true);
    ASSERT_FALSE(textMeasureCache().isEmpty());
    doc.setCurrentpage(page);
    // Only the picture is dropped; the icon's entry stays in its collection and can still be read.
    EXPECT_TRUE(ico->bm.isNull());
    EXPECT_TRUE(textMeasureCache().isEmpty());
    TDtpCalendar::freeIcoColecs();
}

} // namespace

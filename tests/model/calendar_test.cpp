// The calendar model: its element, day events, day layouts and variables.
#include "modeltest.h"
#include "ubasecalendar.h"

namespace {

// Wraps the calendar's own element in the shape element that readShape() expects, with the fixed
// id CAL. The single arg() call does not look at markers inside own, so percent escapes such as
// %20 in a test's XML arrive unchanged. A shape of another class gives null.
std::unique_ptr<TbaseCalendar> readCalendar(const QString &own)
{
    const QString xml = QStringLiteral("<elem clase='TbaseCalendar' id='CAL'>%1</elem>").arg(own);
    std::unique_ptr<TBaseshape> s = readShape(xml.toUtf8());
    return std::unique_ptr<TbaseCalendar>(dynamic_cast<TbaseCalendar *>(s.release()));
}

int columns(const TDiaRenderLineaInfo &i)
{
    return static_cast<int>(i.L.size());
}

// Gives an empty string both when there is no column or line and when the first line is empty;
// tests that must tell these apart also check columns().
QString firstLine(const TDiaRenderLineaInfo &i)
{
    return i.L.isEmpty() || i.L[0]->L.isEmpty() ? QString() : i.L[0]->L[0]->txt;
}

} // namespace

// A missing attribute does not always mean the value of a new calendar: year and month read as 0
// and showdays and showgridH as false, while the round trip of a new calendar in the next test
// gives 2014, 1 and true.
TEST(Calendar, ElementWithoutAttributes)
{
    const auto c = readCalendar("<TbaseCalendar/>");
    const TbaseCalendar fresh;
    EXPECT_EQ(c->fany, 0);
    EXPECT_EQ(c->fmes, 0);
    EXPECT_FALSE(c->fshowdays);
    EXPECT_FALSE(c->fshowgridH);
    EXPECT_FALSE(c->fshowgridV);
    EXPECT_EQ(c->fgridW, 1);
    EXPECT_TRUE(c->fdaystonotesenabled);
    EXPECT_EQ(c->fcurrentday, -1);
    // Fonts, percentages and colours keep the values of a new calendar.
    EXPECT_EQ(c->ffontnamesanto, "Verdana");
    EXPECT_EQ(c->fdicid, -1);
    EXPECT_EQ(c->fdiclang, "ES");
    EXPECT_EQ(c->fheaderpercentfont, 75);
    EXPECT_EQ(c->fsantonotespercent, 15);
    // The top byte is still zero here. Only a colour that is read from an attribute becomes
    // opaque, as the next test shows.
    EXPECT_EQ(c->fdaynamesbackcolor, 0x00FFFF00u);
    EXPECT_EQ(c->fgridcolor, 0x00DDDDDDu);
    EXPECT_EQ(c->fholidayscolor, fresh.fholidayscolor);
    EXPECT_EQ(c->Lvars.size(), TbaseCalendar::NumVariables);
    // Both lists count from zero: 11 is December, and 2 is Wednesday because the week starts on
    // Monday.
    EXPECT_EQ(c->monthNames.value(11), "Diciembre");
    EXPECT_EQ(c->dayNames.value(2), QStringLiteral("Miércoles"));
}

// Writing and reading back is not an identity for colours. The writer puts out the whole value in
// decimal, so 0x00FFFF00 becomes 16776960, and the reader sets the top byte, so it returns as
// 0xFFFFFF00.
TEST(Calendar, DefaultRoundTripMakesColoursOpaque)
{
    const TbaseCalendar c;
    const QByteArray xml = writeShape(c);
    // The long match also pins the order of the first attributes.
    EXPECT_TRUE(xml.contains(R"(<TbaseCalendar dicid="-1" diclang="ES" year="2014" fontname="Verdana")"));
    EXPECT_TRUE(xml.contains(R"(daynamesbackcolor="16776960")")); // the whole 32-bit value
    EXPECT_TRUE(xml.contains(R"(gridcolor="14540253")"));
    // The current day is not saved, so the copy has to start at -1 again.
    EXPECT_FALSE(xml.contains("currentday"));
    const auto back = readShape(xml);
    const auto *b = dynamic_cast<const TbaseCalendar *>(back.get());
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->fdaynamesbackcolor, 0xFFFFFF00u);
    EXPECT_EQ(b->fgridcolor, 0xFFDDDDDDu);
    EXPECT_EQ(b->fdayscolor, 0xFF000000u);
    EXPECT_EQ(b->fbackcolor, 0xFFFFFFFFu);
    EXPECT_EQ(b->fcurrentday, -1);
    EXPECT_EQ(b->fany, 2014);
    EXPECT_EQ(b->fmes, 1);
    EXPECT_TRUE(b->fshowdays);
    EXPECT_TRUE(b->fshowgridH);
    EXPECT_EQ(b->ffontnormalpercent, 60);
    EXPECT_TRUE(b->LEvents.isEmpty());
}

TEST(Calendar, RoundTripKeepsSettingsEventsLayoutsAndVariables)
{
    // With a comma given to the guard, the crop fractions below still have to come back as 0.25
    // and 0.5.
    DecimalMarkGuard mark(QLatin1Char(','));
    TbaseCalendar c;
    c.fmes = 12;
    c.fany = 2031;
    c.fdicid = 4;
    c.fdiclang = "CA";
    c.fheaderfontname = "Lato";
    c.fweeksfontitalic = true;
    c.ffontautosizesanto = true;
    c.fanglosax = true;
    c.fnotesmode = true;
    c.flimitfive = true;
    c.fshowmoon = true;
    c.fgridW = 3;
    c.fheaderpercent = 22;
    c.ffontnormalpercentdesp = -5;
    c.fbackcolor2 = 0xFF102030u;
    c.fholidayscolor = 0xFFAA0000u;
    c.fheadertransp = true;
    // The percent sign matters: variables are percent-decoded on reading, so a sign written
    // without escaping would be taken for the start of an escape.
    c.Lvars[0] = "Familia 100%";
    // 18 is the last valid index; the variables test below uses 19 as one outside the list.
    c.Lvars[18] = "fin";
    TEventCal *ev = c.addevent(25, "Cena", "San Esteban", "Navidad", "ICONS", "star.png", "foto.jpg", true, true);
    // 0.25 and 0.5 are exact in binary, so the comparisons after the round trip can ask for
    // equality.
    ev->FCrop->x = 0.25f;
    ev->FCrop->w = 0.5f;
    ev->FCrop->angle = 90;
    ev->FCrop->flop = true;
    const QString eventId = ev->id;
    // Three empty texts: the event exists, but the calendar holds no layout for its day.
    c.addevent(3, "", "", "", "", "", "", false, false);

    const auto back = roundTrip(c);
    EXPECT_EQ(back->fmes, 12);
    EXPECT_EQ(back->fany, 2031);
    EXPECT_EQ(back->fdicid, 4);
    EXPECT_EQ(back->fdiclang, "CA");
    EXPECT_EQ(back->fheaderfontname, "Lato");
    EXPECT_TRUE(back->fweeksfontitalic);
    EXPECT_TRUE(back->ffontautosizesanto);
    EXPECT_TRUE(back->fanglosax);
    EXPECT_TRUE(back->fnotesmode);
    EXPECT_TRUE(back->flimitfive);
    EXPECT_TRUE(back->fshowmoon);
    EXPECT_EQ(back->fgridW, 3);
    EXPECT_EQ(back->fheaderpercent, 22);
    EXPECT_EQ(back->ffontnormalpercentdesp, -5);
    EXPECT_EQ(back->fbackcolor2, 0xFF102030u);
    EXPECT_EQ(back->fholidayscolor, 0xFFAA0000u);
    EXPECT_TRUE(back->fheadertransp);
    // The stored variables come back.
    EXPECT_EQ(back->getvar(0), "Familia 100%");
    EXPECT_EQ(back->getvar(18), "fin");
    EXPECT_EQ(back->Lvars.size(), TbaseCalendar::NumVariables);

    ASSERT_EQ(back->Numevents(), 2);
    // Events keep the order in which they were added, not the order of their days: day 25 comes
    // before day 3.
    const TEventCal *e = back->getevent(0);
    EXPECT_EQ(e->id, eventId);
    EXPECT_EQ(e->dia, 25);
    EXPECT_EQ(e->text, "Cena");
    EXPECT_EQ(e->santo, "San Esteban");
    EXPECT_EQ(e->festivo, "Navidad");
    EXPECT_EQ(e->ico->colec, "ICONS");
    EXPECT_EQ(e->ico->filename, "star.png");
    EXPECT_EQ(e->filename, "foto.jpg");
    EXPECT_TRUE(e->holiday);
    EXPECT_TRUE(e->forcenotes);
    EXPECT_EQ(e->FCrop->x, 0.25f);
    EXPECT_EQ(e->FCrop->w, 0.5f);
    EXPECT_EQ(e->FCrop->angle, 90);
    EXPECT_TRUE(e->FCrop->flop);
    EXPECT_FALSE(e->FCrop->flip);
    // The events carry an id of their own in the same XML, and it must not end up in the calendar.
    EXPECT_EQ(back->id, c.id); // the calendar keeps its own id

    const TDiaRenderInfo *r = TbaseCalendar::finddia(25, back->Lineas);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(firstLine(*r->text), "Cena");
    EXPECT_EQ(firstLine(*r->santo), "San Esteban");
    EXPECT_EQ(firstLine(*r->festivo), "Navidad");
    // A column made from an event's plain text has the height -1, and the value must survive the
    // file.
    EXPECT_EQ(r->festivo->L[0]->cheight, -1.0f);
    // The written empty render of day 3 reads as a record without columns.
    const TDiaRenderInfo *empty = TbaseCalendar::finddia(3, back->Lineas);
    ASSERT_NE(empty, nullptr);
    // The counts cannot be negative, so a sum of zero means that each of the three is empty.
    EXPECT_EQ(columns(*empty->text) + columns(*empty->santo) + columns(*empty->festivo), 0);
}

// Events and day layouts live in two lists that are not kept in step by themselves: addevent()
// changes both, while removeevent() and ClearEvents() touch only the events. The steps build on
// each other, so their order matters.
TEST(Calendar, AddAndRemoveEvents)
{
    TbaseCalendar c;
    TEventCal *ev = c.addevent(7, "uno", "dos", "tres", "", "", "", false, false);
    // Stands for the live object that a caller attaches to an event; the update below must not
    // lose it.
    ev->data = &c;
    ASSERT_EQ(c.Lineas.size(), 1);

    // Updating keeps the event, its id and its live object.
    const QString id = ev->id;
    // A second call for the same day updates the event in place and returns the same pointer, so
    // pointers held elsewhere stay usable.
    EXPECT_EQ(c.addevent(7, "", "santo", "", "", "", "", true, false), ev);
    EXPECT_EQ(ev->id, id);
    EXPECT_EQ(ev->data, &c);
    EXPECT_TRUE(ev->holiday);
    const TDiaRenderInfo *r = TbaseCalendar::finddia(7, c.Lineas);
    ASSERT_NE(r, nullptr);
    // The update replaces the layout as a whole: the old text and festivo columns are gone and
    // only the new santo has one.
    EXPECT_EQ(columns(*r->text), 0);
    EXPECT_EQ(columns(*r->santo), 1);
    EXPECT_EQ(columns(*r->festivo), 0);

    // Three empty texts drop the day's layout.
    c.addevent(7, "", "", "", "", "", "", false, false);
    EXPECT_EQ(TbaseCalendar::finddia(7, c.Lineas), nullptr);
    // Only the layout goes; the event of day 7 is still there, which is why the count below
    // reaches 2 with day 9.
    EXPECT_EQ(c.Numevents(), 1);

    // Removing leaves the layout until the day changes again.
    c.addevent(9, "nueve", "", "", "", "", "", false, false);
    // A day without an event gives false and changes nothing.
    EXPECT_FALSE(c.removeevent(10));
    EXPECT_EQ(c.Numevents(), 2);
    EXPECT_TRUE(c.removeevent(9));
    EXPECT_EQ(c.findevent(9), nullptr);
    EXPECT_NE(TbaseCalendar::finddia(9, c.Lineas), nullptr);

    // The layout left over from the removed event still occupies day 9, and adddia() throws for a
    // taken day instead of replacing it.
    EXPECT_EQ(errorOf([&] { TbaseCalendar::adddia(9, c.Lineas); }), "Adddia duplicate");
    c.ClearEvents();
    EXPECT_EQ(c.Numevents(), 0);
    EXPECT_NE(TbaseCalendar::finddia(9, c.Lineas), nullptr);
}

TEST(Calendar, EventsAreReadEachFromItsOwnElement)
{
    // The first event fills nearly everything and the second almost nothing, so a value carried
    // over from one to the other would show. Booleans are stored as -1 for true and 0 for false.
    const auto c = readCalendar("<TbaseCalendar><calevents>"
                                "<calevent day='4' id='EV4'><text><![CDATA[Hola%20a]]></text>"
                                "<ico colec='C' filename='a%20b.png'/><CropData x='0.5' angle='180' flip='-1'/>"
                                "<render><text actual_fontsize='12' zeromargin='-1'><column percent_height='0.4'>"
                                "<line intro='-1'><![CDATA[Hola]]></line><line><![CDATA[a]]></line>"
                                "</column></text></render></calevent>"
                                "<calevent day='5'><santo><![CDATA[Pedro]]></santo></calevent>"
                                "</calevents></TbaseCalendar>");
    ASSERT_EQ(c->Numevents(), 2);
    const TEventCal *first = c->getevent(0);
    EXPECT_EQ(first->id, "EV4");
    // The event's text and the icon's file name are percent-decoded: %20 becomes a space in both.
    EXPECT_EQ(first->text, "Hola a");
    EXPECT_EQ(first->ico->filename, "a b.png");
    EXPECT_EQ(first->FCrop->x, 0.5f);
    EXPECT_EQ(first->FCrop->angle, 180);
    EXPECT_TRUE(first->FCrop->flip);
    EXPECT_EQ(c->id, "CAL");

    const TEventCal *second = c->getevent(1);
    // The first event's text and icon must not leak into this one, which has neither.
    EXPECT_TRUE(second->text.isEmpty());
    EXPECT_EQ(second->santo, "Pedro");
    EXPECT_EQ(second->id.size(), 32); // a fresh identifier
    EXPECT_TRUE(second->ico->filename.isEmpty());

    // The stored render is kept as it is: two lines with their own flags, although the event's
    // text is the single string "Hola a".
    const TDiaRenderInfo *r = TbaseCalendar::finddia(4, c->Lineas);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->text->realfontsize, 12.0f);
    EXPECT_TRUE(r->text->zeromargin);
    ASSERT_EQ(columns(*r->text), 1);
    EXPECT_EQ(r->text->L[0]->cheight, 0.4f);
    ASSERT_EQ(r->text->L[0]->L.size(), 2);
    EXPECT_TRUE(r->text->L[0]->L[0]->intro);
    EXPECT_EQ(r->text->L[0]->L[1]->txt, "a");
}

// An event's identifier: the stored one, a fresh one when it is missing or
// empty; a second element for the same day replaces it only with one of its
// own. A name carried twice gives its first.
TEST(Calendar, EventIdentifiersAndRepeatedNames)
{
    const struct
    {
        const char *what;
        const char *events;
        // The same-day rows hold two elements and still give one event. In the last row id and
        // holiday appear twice in one tag, which strict XML forbids; the reader accepts it and
        // keeps the first.
        const char *id; // null: a fresh one
        const char *text;
    } cases[] = {
        {"stored", "<calevent day='3' id='E3'/>", "E3", ""},
        {"missing", "<calevent day='3'/>", nullptr, ""},
        {"empty", "<calevent day='3' id=''/>", nullptr, ""},
        {"same day with an id", "<calevent day='3' id='E3'/><calevent day='3' id='F3'/>", "F3", ""},
        {"same day without", "<calevent day='3' id='E3'/><calevent day='3' id=''/>", "E3", ""},
        {"repeated names",
         "<calevent day='3' id='E3' id='X' holiday='-1' holiday='0'><text><![CDATA[a]]></text>"
         "<text><![CDATA[b]]></text></calevent>",
         "E3", "a"},
    };
    for (const auto &c : cases) {
        const auto cal = readCalendar(QStringLiteral("<TbaseCalendar><calevents>%1</calevents></TbaseCalendar>")
                                          .arg(QLatin1String(c.events)));
        // Also proves that two elements for one day were merged, because getevent(0) alone would
        // not show a second event.
        ASSERT_EQ(cal->Numevents(), 1) << c.what;
        const TEventCal *ev = cal->getevent(0);
        if (c.id)
            EXPECT_EQ(ev->id, c.id) << c.what;
        else
            EXPECT_EQ(ev->id.size(), 32) << c.what;
        EXPECT_EQ(ev->text, c.text) << c.what;
    }
}

// A stored variable reads as PercentDecode of its text: encoded or plain,
// other scripts, empty or missing; a bad escape stops the load with its
// message, and an index outside the list is passed over.
TEST(Calendar, VariablesReadAsTheirDecodedText)
{
    // The second and third values are the same word, once escaped as UTF-8 bytes and once plain.
    // The last two are broken escapes: no hex digits, and one digit too few.
    const char *values[] = {"Familia%20100%25", "a%C3%B1o", "a\xC3\xB1o", "", "%ZZ", "%4"};
    for (const char *v : values) {
        // Index 3 carries the value under test, 19 lies just past the end, and 5 has no value
        // attribute and must read as empty.
        const QString own = QStringLiteral("<TbaseCalendar><variables><var index='3' value='%1'/><var index='19' "
                                           "value='x'/><var index='5'/></variables></TbaseCalendar>")
                                .arg(QString::fromUtf8(v));
        QString expected, expectedError;
        // The expectation comes from PercentDecode itself, so the test ties the loader to that
        // function and not to a second list of results.
        try {
            expected = PercentDecode(QString::fromUtf8(v));
        } catch (const std::exception &e) {
            expectedError = exceptionMessage(e);
        }
        std::unique_ptr<TbaseCalendar> c;
        const QString error = errorOf([&] { c = readCalendar(own); });
        if (!expectedError.isEmpty()) {
            // Only the end is compared, which leaves room for text that the load puts before the
            // message.
            EXPECT_TRUE(error.endsWith(expectedError)) << v << ": " << error.toStdString();
            // After a failed load c was never assigned and is null, so the checks below must be
            // skipped.
            continue;
        }
        // The text errorOf() returns when nothing was thrown.
        ASSERT_EQ(error, "<no error>") << v;
        EXPECT_EQ(c->Lvars.value(3), expected) << v;
        EXPECT_TRUE(c->Lvars.value(5).isEmpty()) << v;
        EXPECT_EQ(c->Lvars.size(), TbaseCalendar::NumVariables) << v;
    }
}

// A day's three texts take their stored layout where the event stores one,
// and one line of the event's own text where it does not.
TEST(Calendar, StoredLayoutsOrSingleLinesPerText)
{
    const char *line = "<column percent_height='1'><line><![CDATA[stored]]></line></column>";
    // One arg() call fills both places of %1. The santo element is present but empty, which counts
    // as a stored layout without columns.
    const QString all = QStringLiteral("<render><text>%1</text><santo/><festivo>%1</festivo></render>").arg(line);
    // Here festivo is missing altogether, so that text alone falls back to a line of its own.
    const QString two = QStringLiteral("<render><text>%1</text><santo/></render>").arg(line);
    const QString texts = "<text><![CDATA[T]]></text><santo><![CDATA[S]]></santo><festivo><![CDATA[F]]></festivo>";
    struct Case
    {
        QString events;
        QString text, santo, festivo; // first lines of the day's layout
        // Tells a stored empty layout, 0 columns, from a fallback line, 1 column; the first line
        // alone could not.
        int santoColumns;
    };
    // In the last two rows the second element for the day decides: with a render it replaces the
    // single lines, and without one it puts single lines in place of the stored layout.
    const Case cases[] = {
        {"<calevent day='2'>" + texts + all + "</calevent>", "stored", "", "stored", 0},
        {"<calevent day='2'>" + texts + two + "</calevent>", "stored", "", "F", 0},
        {"<calevent day='2'>" + texts + "</calevent>", "T", "S", "F", 1},
        {"<calevent day='2'>" + texts + "</calevent><calevent day='2'>" + texts + all + "</calevent>", "stored", "",
         "stored", 0},
        {"<calevent day='2'>" + texts + all + "</calevent><calevent day='2'>" + texts + "</calevent>", "T", "S", "F",
         1},
    };
    for (const Case &c : cases) {
        const auto cal = readCalendar("<TbaseCalendar><calevents>" + c.events + "</calevents></TbaseCalendar>");
        // Two elements for one day must still leave a single layout, or the checks on Lineas[0]
        // would look at only one of them.
        ASSERT_EQ(cal->Lineas.size(), 1) << c.events.toStdString();
        const TDiaRenderInfo *r = cal->Lineas[0];
        EXPECT_EQ(firstLine(*r->text), c.text) << c.events.toStdString();
        EXPECT_EQ(firstLine(*r->santo), c.santo) << c.events.toStdString();
        EXPECT_EQ(columns(*r->santo), c.santoColumns) << c.events.toStdString();
        EXPECT_EQ(firstLine(*r->festivo), c.festivo) << c.events.toStdString();
    }
}

// With a generator set, its list replaces the stored layouts in the output as a whole, but only
// there. Day 1 has a stored line and day 2 has none, so the two writes show both sides.
TEST(Calendar, SavingWritesTheGeneratorsLayout)
{
    DecimalMarkGuard mark(QLatin1Char('.'));
    TbaseCalendar c;
    c.addevent(1, "stored", "", "", "", "", "", false, false);
    c.addevent(2, "", "", "", "", "", "", false, false);

    // Without a generator: the stored layout, and empty renders for other days.
    QByteArray xml = writeShape(c);
    const char *storedLine = R"(<line intro="0"><![CDATA[stored]]></line>)";
    EXPECT_TRUE(xml.contains(storedLine));
    EXPECT_TRUE(xml.contains(R"(<render><text actual_fontsize="0" zeromargin="0"/>)"
                             R"(<santo actual_fontsize="0" zeromargin="0"/>)"
                             R"(<festivo actual_fontsize="0" zeromargin="0"/></render>)"));

    // Counts the calls, because one write must ask the generator once and not once per event.
    int calls = 0;
    c.setgencalendar([&](bool onlychecktext) {
        ++calls;
        EXPECT_TRUE(onlychecktext);
        // Only day 2 gets a layout. Day 1 is absent from the returned list, so its stored line
        // must vanish from the XML.
        auto *day = new TDiaRenderInfo(2);
        auto *col = new TColumn;
        col->L.append(new TRow("generated", true, "", 0, 0, 0));
        day->festivo->L.append(col);
        // Written as actual_fontsize, which sets this render apart from the empty ones with 0.
        day->festivo->realfontsize = 7;
        return QList<TDiaRenderInfo *>{day};
    });
    xml = writeShape(c);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(xml.contains(storedLine));
    EXPECT_TRUE(xml.contains(R"(<festivo actual_fontsize="7" zeromargin="0"><column percent_height="0">)"
                             R"(<line intro="-1"><![CDATA[generated]]></line></column></festivo>)"));
    ASSERT_EQ(c.Lineas.size(), 1); // the stored layout is untouched
    EXPECT_EQ(firstLine(*c.Lineas[0]->text), "stored");
}

// Some attributes stop the load when they cannot be read, and others fall back. A failed load
// leaves the calendar partly changed: what was read before the bad value stays, and nothing after
// it is applied.
TEST(Calendar, StrictValuesStopTheLoad)
{
    const QString own = "<TbaseCalendar><calevents><calevent day='3'/></calevents></TbaseCalendar>";
    const auto c = readCalendar(own);
    ASSERT_EQ(c->Numevents(), 1);

    // The first row shows that year is read before dicid, although the writer puts dicid first:
    // the calendar starts with year 0 and has 2030 after the failure. Its headerpercent of 9 comes
    // too late.
    const struct
    {
        const char *attributes;
        const char *message;
    } cases[] = {
        {"year='2030' dicid='x' headerpercent='9'", "'x' is not a valid integer value"},
        {"year='2030' textnotesfontpercent='1.5'", "'1.5' is not a valid integer value"},
        {"year='2030' showmoon='maybe'", "'maybe' is not a valid boolean value"},
    };
    for (const auto &k : cases) {
        // Loads into the existing object instead of through readCalendar(), because a failed
        // readCalendar() would return nothing to inspect. The same calendar serves all rows.
        XmlDocument doc;
        doc.parse(QStringLiteral("<elem clase='TbaseCalendar'><TbaseCalendar %1/></elem>").arg(k.attributes).toUtf8());
        EXPECT_EQ(errorOf([&] { c->loadfromnode(doc.documentElement(), nullptr, nullptr, QString()); }), k.message);
        EXPECT_EQ(c->fany, 2030);         // read before the failure
        EXPECT_EQ(c->fheaderpercent, 15); // read after it: unchanged
        // So the old events are not cleared until the settings have been read.
        EXPECT_EQ(c->Numevents(), 1);     // the events held before stay
    }
    // Lenient values fall back to their defaults.
    const auto lenient = readCalendar("<TbaseCalendar gridW='x' year='y' fontbold='?' backcolor='zz'/>");
    // The fallback equals that of a missing attribute: 1 for gridW, 0 for year.
    EXPECT_EQ(lenient->fgridW, 1);
    EXPECT_EQ(lenient->fany, 0);
    EXPECT_FALSE(lenient->ffontbold);
    // An unreadable colour counts as 0 and still gets the opaque top byte, which makes it black.
    EXPECT_EQ(lenient->fbackcolor, 0xFF000000u);
}

// The script is compared as text, so the order and the spelling of the calls are part of what is
// checked.
TEST(Calendar, ScriptExport)
{
    TbaseCalendar c;
    c.fmes = 3;
    c.fany = 2026;
    c.addevent(8, "a", "", "", "", "", "f.jpg", false, false);
    EXPECT_EQ(c.createjavascriptclass("", "", ""), "var obj=page.newdtpcalendar(3,2026);");
    const QString js = c.customjavascriptprops("http://img/", "", "");
    // startsWith() fixes the order of the first calls: dictionary, year, font.
    EXPECT_TRUE(js.startsWith(R"(obj.setdic(-1,"ES");obj.setyear(2026);obj.setfontname("Verdana");)"));
    EXPECT_TRUE(js.contains(R"(obj.setheadercolorMonth("#000000");obj.setheadercolorYear("#000000");)"));
    // The match stops at the opening bracket of setcrop, so the crop numbers are left open.
    EXPECT_TRUE(js.contains(R"(var ev=obj.addevent(8,"a","","",ico,"f.jpg",false,false,false);ev.setcrop()"));
    // The first argument of the export is put in front of the file name to form the address, and
    // the event's day, 8, closes the call.
    EXPECT_TRUE(js.contains(R"(obj.load("http://img/f.jpg","f.jpg",imainfo,8);)"));
    // The last variable is written even though it is empty, and the position follows directly
    // after it.
    EXPECT_TRUE(js.contains(R"(obj.setvariable(18,"");obj.setpos()"));
}

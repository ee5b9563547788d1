// The hand-written project file of tests/data/model/project.xml, read field
// by field: header, fonts, presets, photo collections, the cover with its
// spine and title, a calendar month with events and a photo page.
#include "modeltest.h"
#include "projecttest.h"
#include "testsupport.h"
#include "ubasecalendar.h"
#include "ubasedocument.h"
#include "ubasememo.h"

namespace {

// Loads the hand-written project into a new document and Header before each test, then compares
// the loaded fields with the values in that file. Values the caller keeps land in h, pages and
// document settings in doc, and shape() fetches a page's listed objects by type. The load uses
// first/last rule 1, on which the expected Feditable values depend. The last test also saves the
// project and reads it into a second document, which has to use the same rule.
class ProjectFixture : public ::testing::Test
{
protected:
    // The 1 is firstlastsimple and "IN" is the incoming original project id. The Header test
    // expects ORIG55 in h.origprojid, so "IN" must not end up there.
    void SetUp() override { loadFile(doc, testsupport::dataPath("model/project.xml"), h, 1, "IN"); }

    // An index past the end of LShapes gives null through value(), and so does an object of
    // another type through the cast. A function that returns a value cannot use ASSERT, so the
    // failure is only recorded here and callers must assert on the pointer before they use it. The
    // page index has no such protection, because at() needs a valid one.
    template<class T>
    T *shape(int page, int i) const
    {
        auto *s = dynamic_cast<T *>(doc.LPagesInfo.at(page)->LShapes.value(i));
        EXPECT_NE(s, nullptr) << "page " << page << " object " << i;
        return s;
    }

    // Members are built in this order and destroyed in reverse, so the guard is in place before
    // doc and h exist and outlives both. Keep it first.
    DecimalMarkGuard mark{QLatin1Char('.')};
    TBasedocument doc;
    Header h;
};

} // namespace

TEST_F(ProjectFixture, Header)
{
    EXPECT_EQ(h.customstr, "regalo;abuela");
    EXPECT_EQ(h.version, "5.2.1");
    // The date is a count of days whose fraction is the time: 12:01 is minute 721 of 1440, about
    // 0.5007 of a day.
    EXPECT_EQ(daysToDateTime(h.date), QDateTime(QDate(2025, 12, 20), QTime(12, 1)));
    EXPECT_EQ(h.projectname, "Navidad en casa");
    EXPECT_EQ(h.userid, "U1001");
    EXPECT_EQ(h.prodid, "PB-A4");
    EXPECT_EQ(h.entornoid, "ENV2");
    EXPECT_EQ(h.origprojid, "ORIG55");
    EXPECT_EQ(h.themeid, "TH-XMAS");
    EXPECT_TRUE(h.fromautomatic);
    EXPECT_EQ(h.fisicalpages, 4);
    EXPECT_EQ(h.acabados, QStringList({"ACB-MATE", "ACB-TAPADURA"}));
    // Header starts the four colours at 0x11111111 to 0x44444444, so a colour the loader did not
    // set would show up here with its starting value.
    EXPECT_EQ(h.c1, 0xFFFFFFFFu);
    EXPECT_EQ(h.c2, 0xFF000000u);
    EXPECT_EQ(h.c3, 0xFF336699u);
    EXPECT_EQ(h.c4, 0xFFFF0000u);

    EXPECT_EQ(h.cal.currentmycalid, "MYCAL7");
    EXPECT_EQ(h.cal.currentcalid, "CAL-ES");
    EXPECT_EQ(h.cal.currentcalsantid, "SANT-ES");
    EXPECT_EQ(h.cal.mes, 12);
    EXPECT_EQ(h.cal.any, 2026);
    EXPECT_EQ(h.cal.currentlang, "ES");
    EXPECT_TRUE(h.cal.showmoon);
    EXPECT_FALSE(h.cal.anglosax);
    EXPECT_TRUE(h.cal.notesmode);
    EXPECT_EQ(h.font.fontname, "Lato");
    EXPECT_EQ(h.font.fontsize, 14.5f);
    EXPECT_TRUE(h.font.bold);
    EXPECT_FALSE(h.font.italic);
    EXPECT_TRUE(h.font.underline);
    EXPECT_FALSE(h.font.autosize);
    EXPECT_TRUE(h.font.setted);

    // From here on the values are settings of the document itself, not ones the caller keeps in
    // Header.
    EXPECT_EQ(doc.pagenumeracio, pn_inflat);
    EXPECT_TRUE(doc.stretchhistogram);
    EXPECT_EQ(doc.db_filename, "direcciones.csv");
    EXPECT_EQ(doc.db_zipfilename, "direcciones.zip");
    EXPECT_TRUE(doc.db_fromuser);
    EXPECT_TRUE(doc.db_horz_reg);
    EXPECT_EQ(doc.db_pos, 3);
    // These comparisons are exact, with no tolerance. 0.3 has no exact binary form, so the
    // literals must stay floats: 0.3 as a double is a different number from 0.3f.
    EXPECT_EQ(doc.shadow->transp, 0.3f);
    EXPECT_EQ(doc.shadow->dif, 0.6f);
    EXPECT_EQ(doc.shadow->color, 0xFF000080u);
    EXPECT_EQ(doc.shadow->ofx, 0.2f);
    EXPECT_EQ(doc.shadow->ofy, 0.15f);
}

TEST_F(ProjectFixture, FontsPhotosAndAlbums)
{
    ASSERT_EQ(doc.NumFonts(), 3);
    QString name, file;
    float hc = 0;
    bool bold = false, italic = false;
    doc.GetFont(1, name, file, hc, bold, italic);
    EXPECT_EQ(name, "Lato");
    EXPECT_EQ(file, "Lato-BoldItalic.ttf");
    EXPECT_TRUE(bold); // from the file name
    EXPECT_TRUE(italic);
    EXPECT_EQ(hc, 1.05f); // written with a comma
    QString fn;
    // The name alone does not pick a font. Lato is there in more than one style, and asking for
    // the plain one changes hc from the 1.05 of the bold italic to 0.95.
    EXPECT_TRUE(doc.FindFont("Lato", false, false, fn, hc));
    EXPECT_EQ(hc, 0.95f);
    // Asking for bold Verdana still succeeds and gives verdana.ttf.
    EXPECT_TRUE(doc.FindFont("Verdana", true, false, fn, hc));
    EXPECT_EQ(fn, "verdana.ttf");

    ASSERT_EQ(h.dirs.size(), 2);
    EXPECT_EQ(h.dirs[0]->dir, "/home/ana/Fotos/2025/");
    EXPECT_EQ(h.dirs[0]->name, "Fotos 2025");
    EXPECT_EQ(h.dirs[0]->tipus, fct_all);
    // The fct_all collection comes back without a file list, while the fct_selec one below names
    // its two files.
    EXPECT_TRUE(h.dirs[0]->lfiles.isEmpty());
    EXPECT_EQ(h.dirs[1]->name, "Elegidas");
    EXPECT_EQ(h.dirs[1]->tipus, fct_selec);
    ASSERT_EQ(h.dirs[1]->lfiles.size(), 2);
    EXPECT_EQ(h.dirs[1]->lfiles[0]->filename, "IMG_0001.jpg");
    EXPECT_EQ(h.dirs[1]->lfiles[1]->filename, "IMG_0007.jpg");

    ASSERT_EQ(h.used.size(), 2);
    EXPECT_EQ(h.used[0]->filename, "IMG_0001.jpg");
    EXPECT_EQ(h.used[0]->angle, 90);
    EXPECT_EQ(h.used[1]->angle, 270);
    EXPECT_FALSE(h.used[1]->destaca);
    EXPECT_EQ(h.used[1]->width, 1);
    EXPECT_EQ(h.used[1]->height, 1);

    ASSERT_EQ(h.albums.size(), 1);
    EXPECT_EQ(h.albums[0]->id, "FB123");
    EXPECT_EQ(h.albums[0]->user, "FBU9");
    EXPECT_EQ(h.albums[0]->name, "Vacaciones");
    // The album has its id, user and name after a load, but LImas is null, so code that walks an
    // album's pictures has to test it first.
    EXPECT_EQ(h.albums[0]->LImas, nullptr);
}

TEST_F(ProjectFixture, CoverWithSpineAndTitle)
{
    ASSERT_EQ(doc.LPagesInfo.size(), 3);
    const TBasePage *cover = doc.LPagesInfo[0];
    EXPECT_EQ(cover->id, "PCOVER");
    EXPECT_EQ(cover->basetemplateid, "TPL-COVER");
    EXPECT_TRUE(cover->Fistapa);
    EXPECT_EQ(cover->Feditable, pe_all); // first/last rule 1: the cover stays whole
    EXPECT_EQ(cover->FBackGroundXmlDataR->id, "CBGR");

    // The spine is held by the page in FLlomXmlData and not in LShapes, which is why the title
    // below is object 0.
    const TBasellom *spine = cover->FLlomXmlData.get();
    EXPECT_EQ(spine->id, "SPINE");
    EXPECT_EQ(spine->FDocAngle, 270.0f);
    EXPECT_EQ(spine->FDocWidth, 6.0f);
    EXPECT_EQ(spine->ftext, "Navidad 2025");
    EXPECT_EQ(spine->forigtext, QStringLiteral("Título"));
    EXPECT_EQ(spine->fcase, 1);
    EXPECT_EQ(spine->ffontcolor, 0xFFFFFFFFu);
    EXPECT_FALSE(spine->fautomargin); // not stored: a spine's own default
    EXPECT_EQ(spine->FHorzTextAlign, 0);
    EXPECT_EQ(spine->FVertTextAlign, 0);
    EXPECT_EQ(spine->FBackgroundcolor, 0xFF800000u);
    EXPECT_EQ(spine->FBackgroundAlpha, 255);
    EXPECT_EQ(spine->realfontsize, 11.5f);
    EXPECT_TRUE(spine->zeromargin);
    ASSERT_EQ(spine->Lineas.size(), 1);
    // The laid-out line has the text in capitals, while ftext above keeps the letters as typed, so
    // neither can stand in for the other.
    EXPECT_EQ(spine->Lineas[0]->L.value(0)->txt, "NAVIDAD 2025");

    const TbaseMemo *title = shape<TbaseMemo>(0, 0);
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->ClassName(), "TbaseMemo");
    EXPECT_EQ(title->id, "TITLE");
    EXPECT_EQ(title->name, "titulo");
    EXPECT_EQ(title->FDocLeft, 240.0f);
    ASSERT_EQ(title->LEffects.size(), 1);
    EXPECT_NE(dynamic_cast<TBaseOmbraEffect *>(title->LEffects[0]), nullptr);
    EXPECT_EQ(title->Fprojorigin, "COL-FONTS");
    EXPECT_EQ(title->ffontname, "Lato");
    EXPECT_EQ(title->ffontminsize, 8.0f);
    EXPECT_EQ(title->ffontsize, 28.0f);
    EXPECT_EQ(title->finterlinea, 1.2f);
    EXPECT_EQ(title->ffontcolor, 0xFF123456u);
    EXPECT_TRUE(title->ffontslimited);
    EXPECT_FALSE(title->fnocolormodif);
    EXPECT_TRUE(title->FOnlyModifText);
    EXPECT_TRUE(title->FWordWrap);
    EXPECT_TRUE(title->ffontautosize);
    EXPECT_EQ(title->ffontautosize_percent, 90);
    EXPECT_FALSE(title->fautomargin);
    EXPECT_TRUE(title->fitalic);
    EXPECT_EQ(title->FHorzTextAlign, 2);
    EXPECT_EQ(title->FVertTextAlign, 1);
    EXPECT_EQ(title->origin, ro_colec);
    EXPECT_EQ(title->DDBdata->fieldname, "titulo");
    EXPECT_EQ(title->DDBdata->projorigin, "DB1");
    EXPECT_EQ(title->FFontList, QStringList({"Lato", "Open Sans"}));
    EXPECT_EQ(title->ftext, "Feliz Navidad\r\nabuela");
    EXPECT_EQ(title->forigtext, QStringLiteral("Escribe aquí"));
    EXPECT_EQ(title->fhtmltext, "<b>Feliz</b> Navidad");
    // fvartext keeps the marker #NOMBRE# where ftext has "abuela". Copying ftext over it would
    // lose the place where the value goes. Both break the line with CR LF.
    EXPECT_EQ(title->fvartext, "Feliz Navidad\r\n#NOMBRE#");
    EXPECT_EQ(title->FBackgroundcolor, 0xFFFFFFFFu);
    // Alpha is a field of its own and does not follow from the colour: the top byte of the colour
    // is FF here, yet the alpha is 0, while the spine has 255.
    EXPECT_EQ(title->FBackgroundAlpha, 0);
    EXPECT_EQ(title->realfontsize, 26.0f);
    EXPECT_EQ(title->realmarginx, 1.5f);
    EXPECT_EQ(title->realmarginy, 2.0f);
    ASSERT_EQ(title->Lineas.size(), 1);
    EXPECT_EQ(title->Lineas[0]->cheight, 0.8f);
    // The line break in ftext does not give a second entry in Lineas. The single line holds two
    // pieces, and the one with "abuela" has intro set. The size is asserted because piece 1 is
    // indexed next.
    ASSERT_EQ(title->Lineas[0]->L.size(), 2);
    EXPECT_EQ(title->Lineas[0]->L[1]->txt, "abuela");
    EXPECT_TRUE(title->Lineas[0]->L[1]->intro);
    EXPECT_EQ(title->Lineas[0]->L[1]->pd_dpi, 96.0f);
}

TEST_F(ProjectFixture, CalendarMonth)
{
    const TBasePage *page = doc.LPagesInfo.at(1);
    // Under first/last rule 1 the page after the cover can be edited only on its right half and
    // the last page only on its left. The rewrite test relies on this: 0 for the cover plus 1 plus
    // 1 gives the 2 physical pages it expects.
    EXPECT_EQ(page->Feditable, pe_right);
    EXPECT_TRUE(page->nonewobjects);
    EXPECT_EQ(doc.LPagesInfo.at(2)->Feditable, pe_left);

    const TbaseCalendar *c = shape<TbaseCalendar>(1, 0);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->id, "CAL1");
    EXPECT_EQ(c->fmes, 12);
    EXPECT_EQ(c->fany, 2026);
    EXPECT_EQ(c->fdicid, 3);
    EXPECT_EQ(c->ffontname, "Lato");
    EXPECT_TRUE(c->ffontbold);
    EXPECT_EQ(c->ffontnamefestivo, "Georgia");
    EXPECT_TRUE(c->ffontitalicfestivo);
    EXPECT_TRUE(c->fheaderfontautosize);
    EXPECT_EQ(c->fdaynamesfontname, "Lato");
    EXPECT_TRUE(c->fshowmes);
    EXPECT_TRUE(c->fnoweeksvisible);
    EXPECT_TRUE(c->fdisablesanto);
    EXPECT_TRUE(c->fshowyear);
    EXPECT_FALSE(c->fshowgridV);
    EXPECT_EQ(c->fgridW, 2);
    EXPECT_EQ(c->fheaderpercent, 18);
    EXPECT_EQ(c->fheaderpercentfont, 70);
    EXPECT_EQ(c->fdaynamespercent, 12);
    EXPECT_EQ(c->fdaynamesfontpercent, 55);
    EXPECT_EQ(c->ffontnormalhorzalign, 1);
    EXPECT_EQ(c->ffontnormalpercentdesp, 5);
    EXPECT_TRUE(c->fshowmoon);
    EXPECT_TRUE(c->fbackcolorNull);
    EXPECT_EQ(c->fdaynamesbackcolor, 0xFFFFFF00u);
    EXPECT_EQ(c->fbackcolor2, 0xFFFFFFFFu);
    EXPECT_EQ(c->fweeknumberscolor, 0xFF808080u);
    EXPECT_EQ(c->fheadercolor_month, 0xFF000080u);
    EXPECT_EQ(c->fheadercolor_year, 0xFF008000u);
    EXPECT_TRUE(c->fheadertransp);
    EXPECT_EQ(c->fcurrentday, -1);
    // Variables are read by index and may have gaps: 0 and 18 are set, and 5 between them gives an
    // empty string.
    EXPECT_EQ(c->getvar(0), QStringLiteral("Familia García"));
    EXPECT_EQ(c->getvar(18), "fin");
    EXPECT_TRUE(c->getvar(5).isEmpty());

    ASSERT_EQ(c->Numevents(), 2);
    // The argument is the day of the month, not a position in the event list: there are two
    // events, found as 24 and 25.
    const TEventCal *eve = c->findevent(24);
    ASSERT_NE(eve, nullptr);
    EXPECT_EQ(eve->id, "EV24");
    EXPECT_EQ(eve->text, "Cena en casa");
    EXPECT_FALSE(eve->holiday);
    EXPECT_EQ(eve->FCrop->x, 0.1f);
    EXPECT_EQ(eve->FCrop->h, 0.5f);
    EXPECT_EQ(eve->FCrop->angle, 90);
    EXPECT_TRUE(eve->FCrop->flop);
    const TEventCal *christmas = c->findevent(25);
    ASSERT_NE(christmas, nullptr);
    EXPECT_EQ(christmas->festivo, "Navidad");
    EXPECT_TRUE(christmas->holiday);
    EXPECT_EQ(christmas->ico->colec, "ICONOS");
    EXPECT_EQ(christmas->ico->filename, "estrella.png");

    // The stored layout of a day is looked up by day number as well, and keeps the holiday name
    // and the event text as separate blocks. Day 25 has only a holiday name, so its text block has
    // no lines.
    const TDiaRenderInfo *r = TbaseCalendar::finddia(25, c->Lineas);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->festivo->realfontsize, 7.5f);
    EXPECT_TRUE(r->festivo->zeromargin);
    ASSERT_EQ(r->festivo->L.size(), 1);
    EXPECT_EQ(r->festivo->L[0]->L.value(0)->txt, "Navidad");
    EXPECT_TRUE(r->text->L.isEmpty());
    EXPECT_EQ(TbaseCalendar::finddia(24, c->Lineas)->text->realfontsize, 9.0f);
}

TEST_F(ProjectFixture, PhotoPageAndRewrite)
{
    const TbaseImage *photo = shape<TbaseImage>(2, 0);
    ASSERT_NE(photo, nullptr);
    EXPECT_EQ(photo->ffilename, "IMG_0001.jpg");
    EXPECT_EQ(photo->FImaInfo->origin, ro_user);
    EXPECT_EQ(photo->FImaInfo->imaw, 4000);

    // Written and read again, the project is the same.
    const QByteArray written = save(doc, h);
    // Read with the first/last rule: the cover counts none, the right-only and
    // left-only pages one each.
    EXPECT_TRUE(written.contains(R"(<pages fisicalpages="2">)"));
    // A second document and Header make sure that nothing left from the first load can pass for a
    // value read back. h.fisicalpages is 4 while 2 was written, because save() hands no page count
    // to the document.
    TBasedocument again;
    Header r;
    load(again, written, r, 1);
    EXPECT_EQ(r.projectname, h.projectname);
    // Compared exactly, so the date has to be written with enough digits for the time of day to
    // survive.
    EXPECT_EQ(r.date, h.date);
    EXPECT_EQ(r.dirs.size(), 2);
    EXPECT_EQ(r.used.size(), 2);
    EXPECT_EQ(again.shadow->color, doc.shadow->color);
    ASSERT_EQ(again.LPagesInfo.size(), 3);
    const auto *title = dynamic_cast<TbaseMemo *>(again.LPagesInfo[0]->LShapes.value(0));
    ASSERT_NE(title, nullptr);
    // The tags are part of the value and must come back as text, not as elements of the project
    // file.
    EXPECT_EQ(title->fhtmltext, "<b>Feliz</b> Navidad");
    const auto *c = dynamic_cast<TbaseCalendar *>(again.LPagesInfo[1]->LShapes.value(0));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->getvar(0), QStringLiteral("Familia García"));
    EXPECT_EQ(c->findevent(25)->ico->filename, "estrella.png");
}

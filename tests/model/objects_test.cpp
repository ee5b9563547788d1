/*
 * Checks how crops, images, rectangles and barcodes are computed, stored as XML and exported as
 * script. The XML tests either send an object through writeShape and readShape or read
 * hand-written elements, which reach forms the writer does not produce, such as older attribute
 * names and malformed numbers. Small helpers build those elements and hand back objects of the
 * concrete type. Comparisons are exact, down to the last bit of a 32-bit float and the order of
 * the script statements, so a change in rounding or in statement order fails here.
 */
#include "modeltest.h"
#include "ubasebarcode.h"
#include "ubaseimage.h"
#include "ubaserectangle.h"

namespace {

// An image element with the given own-element attributes and children.
QByteArray imageElem(const QString &ownAttributes, const QString &children = QString(),
                     const QString &elemAttributes = QString())
{
    // The three texts go in with one arg call, so percent escapes within them, such as %0A or
    // %2520, are not taken for further markers. The numbers follow the order of the arguments, not
    // their place in the element: the third fills the outer "elem".
    return QStringLiteral("<elem clase='TbaseImage' %3><TbaseImage %1>%2</TbaseImage></elem>")
        .arg(ownAttributes, children, elemAttributes)
        .toUtf8();
}

// The cast is made while s still owns the object; release then hands that same object to the
// returned pointer, so it has one owner throughout.
std::unique_ptr<TbaseImage> readImage(const QByteArray &xml, const WebConstantList *constants = nullptr)
{
    auto s = readShape(xml, constants);
    auto *img = dynamic_cast<TbaseImage *>(s.get());
    EXPECT_NE(img, nullptr);
    s.release();
    return std::unique_ptr<TbaseImage>(img);
}

// Takes the whole document instead of the inner attributes, because some tests place a palette
// next to the rectangle's own element.
std::unique_ptr<TbaseRectangle> readRectangle(const QString &xml)
{
    auto s = readShape(xml.toUtf8());
    auto *r = dynamic_cast<TbaseRectangle *>(s.get());
    EXPECT_NE(r, nullptr);
    s.release();
    return std::unique_ptr<TbaseRectangle>(r);
}

} // namespace

// ----------------------------------------------------------------- crop fit

TEST(CropFix, WorkedExamplesIn32BitArithmetic)
{
    // The first line holds the input: the crop as fractions of the picture, its angle, the bitmap
    // size in pixels, and the wanted width divided by height. The last line holds the expected
    // crop, again as fractions.
    struct Case
    {
        float cropw, croph, cropx, cropy, cropa, bw, bh, ratio;
        bool center;
        float w, h, x, y;
    };
    const float third = 200.0f / 300.0f; // (400 x 0.5 / 1) / 300 in 32 bits
    // The rule behind the rows: keep the width and derive the height, unless the crop would then
    // leave the picture. In the third row 0.5 + 0.667 exceeds 1, so the height 0.4 stays and the
    // width becomes 300 x 0.4 / 400 = 0.3. Centring ignores the given position: a width of 0.5
    // gives x = (1 - 0.5) / 2 = 0.25 although 0.3 was passed. In the last row keeping the width
    // would need a height of 2.67, so the width shrinks to 0.375 and x becomes 0.3125.
    const Case cases[] = {
        // keeps the width
        {0.5f, 0.4f, 0.1f, 0.0f, 0, 400, 300, 1.0f, false, 0.5f, third, 0.1f, 0.0f},
        // each step rounded to 32 bits (double steps would give 0.347222239)
        {0.3f, 1.0f, 0.0f, 0.0f, 0, 4000, 2304, 1.5f, false, 0.3f, 0.347222209f, 0.0f, 0.0f},
        // the height would run past the bottom: keeps the height instead
        {0.5f, 0.4f, 0.1f, 0.5f, 0, 400, 300, 1.0f, false, 300.0f * 0.4f / 400.0f, 0.4f, 0.1f, 0.5f},
        // 180 degrees keeps the roles
        {0.5f, 0.4f, 0.0f, 0.0f, 180, 400, 300, 1.0f, false, 0.5f, third, 0.0f, 0.0f},
        // a quarter turn swaps bitmap width and height: (300 x 0.5) / 400
        {0.5f, 0.4f, 0.0f, 0.0f, 90, 400, 300, 1.0f, false, 0.5f, 0.375f, 0.0f, 0.0f},
        {0.5f, 0.4f, 0.0f, 0.0f, 270, 400, 300, 1.0f, false, 0.5f, 0.375f, 0.0f, 0.0f},
        // centred
        {0.5f, 0.4f, 0.3f, 0.0f, 0, 400, 300, 1.0f, true, 0.5f, third, 0.25f,
         (300.0f - 300.0f * third) / 2.0f / 300.0f},
        // full frame, 3:2 into 4:3 keeps the width
        {1.0f, 1.0f, 0.0f, 0.0f, 0, 4000, 3000, 1.5f, true, 1.0f, (4000.0f / 1.5f) / 3000.0f, 0.0f,
         (3000.0f - 3000.0f * ((4000.0f / 1.5f) / 3000.0f)) / 2.0f / 3000.0f},
        // full frame, 1:2 into 4:3 keeps the height
        {1.0f, 1.0f, 0.0f, 0.0f, 0, 4000, 3000, 0.5f, true, (3000.0f * 1.0f * 0.5f) / 4000.0f, 1.0f,
         (4000.0f - 4000.0f * 0.375f) / 2.0f / 4000.0f, 0.0f},
    };
    for (const Case &c : cases) {
        // The results arrive through references. Starting at -1, which no row expects, shows an
        // output that was left untouched.
        float w = -1, h = -1, x = -1, y = -1;
        Tbasecrop::fix(c.cropw, c.croph, c.cropx, c.cropy, c.cropa, c.bw, c.bh, c.ratio, c.center, w, h, x, y);
        SCOPED_TRACE(testing::Message() << "angle " << c.cropa << " y " << c.cropy << " ratio " << c.ratio);
        // Plain equality is intended: a tolerance would hide a step computed in double instead of
        // 32 bits.
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
    }
}

TEST(CropFix, AssignCopiesEveryField)
{
    Tbasecrop a, b;
    EXPECT_EQ(a.w, 1.0f);
    EXPECT_TRUE(a.enabled);
    // These values differ from the defaults of a new crop, so a field that assign forgets keeps
    // its default in b and fails below.
    a.x = 0.1f;
    a.h = 0.5f;
    a.angle = 270;
    a.flip = a.flop = true;
    a.enabled = false;
    b.assign(a);
    EXPECT_EQ(b.x, 0.1f);
    EXPECT_EQ(b.h, 0.5f);
    EXPECT_EQ(b.angle, 270);
    EXPECT_TRUE(b.flip && b.flop);
    EXPECT_FALSE(b.enabled);
}

// -------------------------------------------------------------------- image

TEST(ImageXml, FreshModelRoundTrip)
{
    // A new image holds its colour as the positive number 4294967295, which is 0xFFFFFFFF in a
    // 64-bit field. Reading gives the same bits as a signed 32-bit value, so the colour comes back
    // as -1.
    TbaseImage fresh;
    EXPECT_EQ(fresh.FImaInfo->origin, ro_template);
    EXPECT_EQ(fresh.fcolor, 4294967295LL);
    auto back = roundTrip(fresh);
    EXPECT_EQ(back->FCrop->x, 0.0f);
    EXPECT_EQ(back->FCrop->y, 0.0f);
    EXPECT_EQ(back->FCrop->w, 1.0f);
    EXPECT_EQ(back->FCrop->h, 1.0f);
    EXPECT_EQ(back->FCrop->angle, 0);
    EXPECT_TRUE(back->fautocrop);
    EXPECT_EQ(back->fcolordir, -1);
    EXPECT_EQ(back->fcolor, -1);
    EXPECT_EQ(back->fcolor2, -1);
    EXPECT_FALSE(back->fexifdata->setted);
    // Without Exif data the latitude is -1000, far outside the real range of -90 to 90, so it
    // cannot be mistaken for a place.
    EXPECT_EQ(back->fexifdata->gps.lat, -1000.0f);
    EXPECT_EQ(back->FImaInfo->origin, ro_template);
    EXPECT_EQ(back->dochistovalues, TValues{});
}

TEST(ImageXml, ValuesRoundTripAndFileNamesLoseTheirFolder)
{
    TbaseImage img;
    // The path mixes both kinds of separator, and what follows the last one is kept, including the
    // space.
    img.ffilename = "C:\\fotos\\viaje/IMG 1.jpg";
    img.forigfilename = "sub/default.png";
    img.fvarima = "#VAR#";
    img.fexifdata->setted = true;
    img.fexifdata->gps = {41.3851f, 2.1734f};
    img.fexifdata->camera->make = "Fujifilm & Co";
    // The factor passes through a 32-bit float, so the value read back is 0.8f widened to double
    // and not 0.8 itself. That is why the check below casts.
    img.dochistovalues.StretchFactor = 0.8;
    img.dochistovalues.OriginalRangeLeftblue = 9;
    // With alpha 0x7F the number is positive. It reads back as 0xFF102030 taken as signed 32 bits,
    // which is -15720400.
    img.fcolor = 0x7F102030;
    img.FImaInfo->origin = ro_user_url;
    img.FImaInfo->colec = "https://example.com/a.jpg";
    auto back = roundTrip(img);
    EXPECT_EQ(back->ffilename, "IMG 1.jpg");
    EXPECT_EQ(back->forigfilename, "default.png");
    EXPECT_EQ(back->fvarima, "#VAR#");
    EXPECT_EQ(back->fexifdata->gps.lat, 41.3851f);
    EXPECT_EQ(back->fexifdata->gps.long_, 2.1734f);
    EXPECT_EQ(back->fexifdata->camera->make, "Fujifilm & Co");
    EXPECT_EQ(back->dochistovalues.StretchFactor, static_cast<double>(0.8f));
    EXPECT_EQ(back->dochistovalues.OriginalRangeLeftblue, 9);
    EXPECT_EQ(back->fcolor, qint64(qint32(0xFF102030u))); // alpha dropped, read opaque
    EXPECT_EQ(back->FImaInfo->origin, ro_user_url);
    EXPECT_EQ(back->FImaInfo->colec, "https://example.com/a.jpg");
}

TEST(ImageXml, DefaultPictureNameIsReadFromEitherAttribute)
{
    struct Case
    {
        const char *attributes;
        const char *expected;
    };
    // The order of preference is forigfilename, then origfilename, then the picture's own name. A
    // forigfilename that is present but empty still wins, so the fourth row gives an empty name
    // and not "a.jpg". In the last row origfilename is decoded once in spite of urlencoded:
    // "o%2520.jpg" becomes "o%20.jpg".
    const Case cases[] = {
        {"fitxer='a.jpg' forigfilename='def.jpg'", "def.jpg"},
        {"fitxer='a.jpg' forigfilename='def.jpg' origfilename='old.jpg'", "def.jpg"},
        {"fitxer='a.jpg' origfilename='old.jpg'", "old.jpg"},
        {"fitxer='a.jpg' forigfilename=''", ""},
        {"fitxer='a.jpg'", "a.jpg"},
        {"fitxer='a%20b.jpg' urlencoded='-1' origfilename='o%2520.jpg'", "o%20.jpg"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(readImage(imageElem(QString::fromLatin1(c.attributes)))->forigfilename,
                  QString::fromLatin1(c.expected))
            << c.attributes;
}

TEST(ImageXml, StoredFileNamesThatAreNotPercentEncodingStayAsTheyAre)
{
    struct Case
    {
        const char *attributes;
        const char *expected;
    };
    // A name is decoded when its escapes are valid and otherwise kept as stored. With urlencoded
    // there are two rounds: "a%2520b.jpg" becomes "a%20b.jpg" and then "a b.jpg", while
    // "a%25zz.jpg" becomes "a%zz.jpg", whose second round fails and leaves it at that.
    const Case cases[] = {
        {"'a%20b.jpg'", "a b.jpg"},
        {"'100%.jpg'", "100%.jpg"},
        {"'50%zz.jpg'", "50%zz.jpg"},
        {"'a%2520b.jpg' urlencoded='-1'", "a b.jpg"},
        {"'a%25zz.jpg' urlencoded='-1'", "a%zz.jpg"},
    };
    // The picture's name and the default picture's name are written alike,
    // so they read alike: a default picture never reads back as replaced.
    for (const Case &c : cases) {
        // The text brings its own quotes and, in some rows, a further attribute, so it is appended
        // right after the equals sign.
        const QString stored = QString::fromLatin1(c.attributes);
        EXPECT_EQ(readImage(imageElem("fitxer=" + stored))->ffilename, QString::fromLatin1(c.expected)) << c.attributes;
        EXPECT_EQ(readImage(imageElem("fitxer='other.jpg' forigfilename=" + stored))->forigfilename,
                  QString::fromLatin1(c.expected))
            << c.attributes;
    }
    // These names look like escapes or broken escapes themselves. The two names read back are
    // compared with each other, because a difference between them would make a default picture
    // look replaced.
    for (const QString name : {QStringLiteral("a%41.jpg"), QStringLiteral("50%.jpg"), QStringLiteral("a%2.jpg")}) {
        TbaseImage img;
        img.ffilename = img.forigfilename = name;
        auto back = roundTrip(img);
        EXPECT_EQ(back->forigfilename, back->ffilename) << name.toStdString();
    }

    // Other encoded texts are still read strictly.
    EXPECT_EQ(errorOf([] { readImage(imageElem("", "<ExifData camera_make='10%'/>")); }),
              "String to be decoded contains invalid % escape sequence");
}

TEST(ImageXml, ReaderRules)
{
    // Variable text: CR LF line breaks, none after the last line.
    EXPECT_EQ(readImage(imageElem("", "<var><![CDATA[a%0Ab%0D%0Ac%0A]]></var>"))->fvarima, "a\r\nb\r\nc");

    // Without ExifData the record is reset; without gps_lat the latitude is 0.
    TbaseImage img;
    // The object is filled first and then loaded in place. readShape would create a new one, and a
    // reader that merely skipped the missing ExifData would go unnoticed.
    img.fexifdata->setted = true;
    img.fexifdata->gps.lat = 5;
    img.fexifdata->camera->make = "X";
    XmlDocument doc;
    // The image element is there but empty, so loading succeeds and finds no Exif data, colour or
    // origin.
    doc.parse(imageElem("", "", ""));
    img.loadfromnode(doc.documentElement(), nullptr, nullptr, QString());
    EXPECT_FALSE(img.fexifdata->setted);
    EXPECT_EQ(img.fexifdata->gps.lat, -1000.0f);
    EXPECT_EQ(img.fexifdata->camera->make, "");
    EXPECT_EQ(img.FImaInfo->origin, ro_template); // no origin_info: kept
    // Once an ExifData element exists, a missing latitude reads as 0 and not as the -1000 of a
    // reset record.
    EXPECT_EQ(readImage(imageElem("", "<ExifData gps_long='3'/>"))->fexifdata->gps.lat, 0.0f);

    // A missing colour reads opaque black; a missing dir reads -1.
    auto c = readImage(imageElem("", "<color/>"));
    // The missing number counts as 0 and the opaque alpha is added, giving 0xFF000000, or
    // -16777216 as a signed value.
    EXPECT_EQ(c->fcolor, qint64(qint32(0xFF000000u)));
    EXPECT_EQ(c->fcolordir, -1);

    // Histogram values directly under st_histogram are read as well.
    auto h = readImage(imageElem("", "<st_histogram><specific histo_sf='0.5' "
                                     "histo_orig_range_left_red='4'/></st_histogram>"));
    // 0.5 is exact in 32 bits, so no cast is needed here, unlike with 0.8 above.
    EXPECT_EQ(h->dochistovalues.StretchFactor, 0.5);
    EXPECT_EQ(h->dochistovalues.OriginalRangeLeftred, 4);

    // A child of another kind does not stand in for the missing one: its name has to match clase.
    EXPECT_EQ(errorOf([] { readShape("<elem clase='TbaseImage'><TBaseVector/></elem>"); }),
              "n2=nil for \"TbaseImage\"");
}

TEST(ImageXml, ThemeConstants)
{
    // Three constants share the key #V# and differ in kind, so the results show which kinds an
    // image accepts. The fourth has a fitting kind but another key.
    TWebConstant text("#V#", "ignored.jpg", "", 0, wc_text);
    TWebConstant fixed("#V#", "fixed.jpg", "", 0, wc_fixed);
    TWebConstant ima("#V#", "photo.jpg", "", 0, wc_ima);
    TWebConstant other("#W#", "other.jpg", "", 0, wc_fixed);
    // The variable text decodes to #V#. The element also asks for nomodifnoprint, which a constant
    // that is applied must clear.
    const QByteArray xml = imageElem("fitxer='tpl.jpg'",
                                     "<var><![CDATA[%23V%23]]></var><origin_info origin='2' "
                                     "colec='T' name='tpl.jpg'/>",
                                     "nomodifnoprint='-1'");

    // The first constant with the right key and a fitting kind is used. Here #W# has the wrong key
    // and the text constant the wrong kind, so the fixed one applies and the picture constant
    // behind it has no effect. A memo, in contrast, applies its constants one after another.
    const WebConstantList fixedFirst = {&other, &text, &fixed, &ima};
    auto a = readImage(xml, &fixedFirst);
    EXPECT_EQ(a->ffilename, "fixed.jpg");
    EXPECT_EQ(a->FImaInfo->name, "fixed.jpg");
    EXPECT_EQ(a->FImaInfo->origin, ro_template);
    EXPECT_FALSE(a->nomodifnoprint);
    // No default name was stored, so it came from fitxer, and the constant leaves it alone.
    EXPECT_EQ(a->forigfilename, "tpl.jpg");

    // With the picture constant in front the result differs in more than the file name: the origin
    // becomes ro_user and the name in the origin record is emptied.
    const WebConstantList imaFirst = {&ima, &fixed};
    auto b = readImage(xml, &imaFirst);
    EXPECT_EQ(b->ffilename, "photo.jpg");
    EXPECT_EQ(b->FImaInfo->name, "");
    EXPECT_EQ(b->FImaInfo->origin, ro_user);
    EXPECT_FALSE(b->nomodifnoprint);

    // Neither constant fits, one by kind and one by key, so the stored name and the flag stay.
    const WebConstantList none = {&text, &other};
    auto c = readImage(xml, &none);
    EXPECT_EQ(c->ffilename, "tpl.jpg");
    EXPECT_TRUE(c->nomodifnoprint);
}

TEST(ImageScript, PictureAddressByKindAndOrigin)
{
    // Each row creates its object through a function, because the table mixes several classes; the
    // loop takes ownership of the result.
    struct Case
    {
        std::function<TbaseImage *()> make;
        TResOrigin origin;
        QString expected;
    };
    // Builds the statements that precede the object's creation. The %1 is left for the loop to
    // fill with the number of the origin. The picture size appears in the rows for TbaseImage but
    // not in those for the other classes.
    auto prefix = [](const char *colec, const char *name, bool size) {
        QString s = QStringLiteral("var o=new TImaInfo();o.origin=%1;o.colec=\"") + QString::fromLatin1(colec) +
                    "\";o.name=\"" + QString::fromLatin1(name) + "\";";
        return size ? s + "o.imaw=4;o.imah=3;" : s;
    };
    // The origin selects the address: ro_user joins the first path and the file name, ro_colec the
    // third path with colec, name and class name, and ro_db or ro_template the second path with
    // colec and name. With ro_user_url an image uses colec itself, while a background gets an
    // empty address, as the vector does with ro_db. Images and cliparts percent-encode colec and
    // name in the origin record; the other classes here write them plainly.
    const Case cases[] = {
        {[] { return new TbaseImage; }, ro_user,
         prefix("C%20D", "N%20M", true) + "var obj=page.newdtpima(\"img/f.jpg\",\"f.jpg\",o,0,0,1,1,0,true);"},
        {[] { return new TbaseImage; }, ro_colec,
         prefix("C%20D", "N%20M", true) +
             "var obj=page.newdtpima(\"col/C%20D_N%20M_TbaseImage\",\"f.jpg\",o,0,0,1,1,0,true);"},
        {[] { return new TbaseImage; }, ro_db,
         prefix("C%20D", "N%20M", true) + "var obj=page.newdtpima(\"tpl/C D_N M\",\"f.jpg\",o,0,0,1,1,0,true);"},
        {[] { return new TbaseImage; }, ro_user_url,
         prefix("C%20D", "N%20M", true) + "var obj=page.newdtpima(\"C D\",\"f.jpg\",o,0,0,1,1,0,true);"},
        {[] { return new TBaseBackground; }, ro_colec,
         prefix("C D", "N M", false) +
             "var obj=page.newdtpbackground(\"col/C D_N M_TBaseBackground\",\"f.jpg\",o,0,0,1,1,0,true);"},
        {[] { return new TBaseBackground; }, ro_user_url,
         prefix("C D", "N M", false) + "var obj=page.newdtpbackground(\"\",\"f.jpg\",o,0,0,1,1,0,true);"},
        {[] { return new Tbaseclipart; }, ro_colec,
         prefix("C%20D", "N%20M", false) +
             "var obj=page.newdtpclipart(\"col/C%20D_N%20M_Tbaseclipart\",\"f.jpg\",o,0,0,1,1,0,false);"},
        {[] { return new TBaseVector; }, ro_db,
         prefix("C D", "N M", false) + "var obj=page.newvector(\"\",\"f.jpg\",o,0,0,1,1,0,false);"},
        {[] { return new TBaseVectorColorSep; }, ro_template,
         prefix("C D", "N M", false) + "var obj=page.newvectorcolorsep(\"tpl/C D_N M\",\"f.jpg\",o,0,0,1,1,0,false);"},
    };
    for (const Case &c : cases) {
        // Takes over the raw pointer, so the object is freed at the end of each round.
        std::unique_ptr<TbaseImage> img(c.make());
        img->ffilename = "f.jpg";
        img->FImaInfo->origin = c.origin;
        img->FImaInfo->colec = "C D";
        img->FImaInfo->name = "N M";
        img->FImaInfo->imaw = 4;
        img->FImaInfo->imah = 3;
        // arg replaces the lowest marker, %1, and therefore leaves the %20 sequences in the
        // expected text untouched.
        EXPECT_EQ(img->createjavascriptclass("img/", "tpl/", "col/"), c.expected.arg(int(c.origin)))
            << img->ClassName().toStdString() << " " << c.origin;
    }

    TbaseImage img;
    // The quote inside the name must come out with a backslash, or it would end the string in the
    // script.
    img.forigfilename = "o\"k";
    img.fvarima = "v";
    img.fcolordir = 0;
    EXPECT_TRUE(img.customjavascriptprops("", "", "")
                    .startsWith("obj.setorigfilename(\"o\\\"k\");obj.setdbdata(\"\",\"\");obj.setdestacada(false);"
                                "obj.setnomodifframes(false);obj.setvariableima(\"v\");obj.setOnlyModifIma(false);"
                                "obj.setColor(\"#FFFFFF\");obj.setColor2(\"#FFFFFF\");obj.setColorDir(0);obj.setpos("));
}

// ---------------------------------------------------------------- rectangle

TEST(RectangleXml, ColourRule)
{
    struct Case
    {
        const char *stored;
        quint32 expected;
    };
    // A stored colour is a decimal number or a # form. In the short form each digit is doubled, so
    // "#F80" becomes FF8800. "1234" has no # and is decimal, which is 0x0004D2. An empty text or a
    // colour name gives black. The result is opaque in each row.
    const Case cases[] = {
        {"255", 0xFF0000FFu},  {"#00F", 0xFF0000FFu}, {"#0000FF", 0xFF0000FFu}, {"1234", 0xFF0004D2u},
        {"#F80", 0xFFFF8800u}, {"", 0xFF000000u},     {"red", 0xFF000000u},     {"16711680", 0xFFFF0000u},
    };
    for (const Case &c : cases) {
        // The same text goes into both attributes, since arg fills each place where %1 stands;
        // both colours must follow one rule.
        auto r =
            readRectangle(QStringLiteral("<elem clase='TbaseRectangle'><TbaseRectangle color='%1' color2='%1'/></elem>")
                              .arg(QString::fromLatin1(c.stored)));
        EXPECT_EQ(r->fcolor, c.expected) << c.stored;
        EXPECT_EQ(r->fcolor2, c.expected) << c.stored;
    }

    TbaseRectangle r;
    // The alpha 0x80 is lost in writing: 0xFF0000 is stored as 16711680, and reading makes it
    // opaque.
    r.fcolor = 0x80FF0000u;
    EXPECT_TRUE(writeShape(r).contains("<TbaseRectangle color=\"16711680\" color2=\"0\" transpmmH=\"0\" "
                                       "transpmmV=\"0\" trama1=\"0\" trama2=\"1\" paletelimited=\"false\"><list/>"));
    EXPECT_EQ(roundTrip(r)->fcolor, 0xFFFF0000u);
}

TEST(RectangleXml, MissingOrMalformedValuesKeepTheField)
{
    // One number is malformed, one is valid and one is missing, so a bad value must not stop the
    // others from being read. The pattern fields keep their values from creation, 0 and 1.
    auto r = readRectangle("<elem clase='TbaseRectangle'><TbaseRectangle trama1='x' transpmmH='7'/></elem>");
    EXPECT_EQ(r->ftrama1, 0);
    EXPECT_EQ(r->ftrama2, 1);
    EXPECT_EQ(r->ftranspmmH, 7);
    EXPECT_FALSE(r->paletelimited);
    // The number -1 counts as true, although the writer uses the words true and false. A value
    // that cannot be read leaves the field at false.
    EXPECT_EQ(readRectangle("<elem clase='TbaseRectangle'><TbaseRectangle paletelimited='-1'/></elem>")->paletelimited,
              true);
    EXPECT_EQ(readRectangle("<elem clase='TbaseRectangle'><TbaseRectangle paletelimited='?'/></elem>")->paletelimited,
              false);
}

TEST(RectangleXml, PaletteIsReadFromBothPlaces)
{
    TbaseRectangle r;
    // Two entries are needed to see the order kept. The alpha 0x80 in their value shows again that
    // colours come back opaque.
    for (const char *n : {"Rojo", "Verde"}) {
        auto *c = new Tbasecolor;
        c->name = QString::fromLatin1(n);
        c->value = 0x8000FF00u;
        r.lcolors.append(c);
    }
    auto back = roundTrip(r);
    ASSERT_EQ(back->lcolors.size(), 2);
    EXPECT_EQ(back->lcolors[1]->name, "Verde");
    // The identifier comes from creating the entry, and it must survive the file instead of being
    // made anew.
    EXPECT_EQ(back->lcolors[1]->id, r.lcolors[1]->id);
    EXPECT_EQ(back->lcolors[1]->value, 0xFF00FF00u);

    // Palette directly under "elem".
    auto legacy = readRectangle("<elem clase='TbaseRectangle'><TbaseRectangle/>"
                                "<list><Tbasecolor name='A' id='1' value='#123456'/></list></elem>");
    ASSERT_EQ(legacy->lcolors.size(), 1);
    EXPECT_EQ(legacy->lcolors[0]->value, 0xFF123456u);
    // The rectangle's own list wins when both are there; reading replaces.
    auto both = readRectangle("<elem clase='TbaseRectangle'><TbaseRectangle><list><Tbasecolor name='own' id='2'/>"
                              "</list></TbaseRectangle><list><Tbasecolor name='A' id='1'/></list></elem>");
    // One entry and not two: the outer list is ignored when the rectangle has its own, rather than
    // being added to it.
    ASSERT_EQ(both->lcolors.size(), 1);
    EXPECT_EQ(both->lcolors[0]->name, "own");
}

TEST(RectangleXml, PaletteEntryIdentifiers)
{
    // The entry has no id attribute, so it keeps the 32 characters it received when it was
    // created. An id that is present but empty is an error instead, as the next check shows.
    auto kept = readRectangle("<elem clase='TbaseRectangle'><TbaseRectangle><list><Tbasecolor name='A'/></list>"
                              "</TbaseRectangle></elem>");
    ASSERT_EQ(kept->lcolors.size(), 1);
    EXPECT_EQ(kept->lcolors[0]->id.size(), 32);

    EXPECT_EQ(errorOf([] {
                  readShape("<elem clase='TbaseRectangle'><TbaseRectangle><list><Tbasecolor id=''/></list>"
                            "</TbaseRectangle></elem>");
              }),
              "e");

    Tbasecolor c;
    c.id.clear();
    XmlDocument doc;
    XmlNode list = doc.createDocumentElement("list");
    // Writing refuses an empty identifier as well, with the same message as reading.
    EXPECT_EQ(errorOf([&] { c.savetonode(list); }), "e");
    EXPECT_TRUE(list.firstChild("Tbasecolor")); // written before the error

    Tbasecolor d;
    // Assign copies the identifier as it is: an empty one raises no error and is not replaced by a
    // new one.
    d.Assign(c);
    EXPECT_EQ(d.id, "");
}

TEST(RectangleScript, Statements)
{
    TbaseRectangle r;
    r.fcolor = 0xFFFF0000u;
    r.fcolor2 = 0xFF00FF00u;
    r.ftranspmmH = 3;
    auto *c = new Tbasecolor;
    c->name = "N\"1";
    c->id = "C1";
    // The alpha byte is 0 here, and the script still shows the plain colour #0000FF.
    c->value = 255;
    r.lcolors.append(c);
    // The palette entry is written between the pattern settings and the palette limit, with the
    // quote in its name escaped. Text after the start of the position call is left unchecked.
    EXPECT_TRUE(r.tojavascript("", "", "")
                    .startsWith("var obj=page.newdtprectangle(\"#FF0000\",\"#00FF00\");obj.setTranspMMH(3);"
                                "obj.setTranspMMV(0);obj.setTrama1(0);obj.setTrama2(1);"
                                "obj.addcolortolist(\"#0000FF\",\"N\\\"1\",\"C1\");obj.setpaletelimited(false);"
                                "obj.setpos("));
}

// ------------------------------------------------------------------ barcode

TEST(BarcodeXml, TextsRoundTripAndOriginalDefaultsToText)
{
    Tbasebarcode b;
    // Each part is awkward for storage: a bare percent sign, letters outside ASCII, and the
    // sequence that would end a CDATA section early.
    b.ftext = QStringLiteral("100% ñandú ]]> €");
    b.forigtext = "orig";
    auto back = roundTrip(b);
    EXPECT_EQ(back->ftext, b.ftext);
    EXPECT_EQ(back->forigtext, "orig");

    // Without a stored original, the original becomes the decoded text, "a b", and not the escaped
    // form.
    auto noOriginal = readShape("<elem clase='Tbasebarcode'><Tbasebarcode><![CDATA[a%20b]]></Tbasebarcode></elem>");
    EXPECT_EQ(dynamic_cast<Tbasebarcode &>(*noOriginal).forigtext, "a b");
    EXPECT_EQ(errorOf([] { readShape("<elem clase='Tbasebarcode'/>"); }), "n2=nil for \"Tbasebarcode\"");
}

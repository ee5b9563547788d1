/*
 * Checks the shared records and picture effects of the model: their starting state, what assign
 * copies, the factory that turns a class name into an effect, and the XML and script forms. XML
 * round trips run through two helpers. writeEffect saves one effect under an "Effects" root and
 * returns the bytes; readEffect parses bytes, asks the factory for the class the element names and
 * lets that object load itself. The as helper then gives a typed pointer that is only borrowed, so
 * the unique_ptr behind it has to stay alive while it is used. Number text can follow the regional
 * decimal mark, which a DecimalMarkGuard sets for one scope.
 */
#include "modeltest.h"
#include "ubaseffect.h"
#include "udtptypes.h"
#include "ustrutils.h"

#include <QRegularExpression>

namespace {

QByteArray writeEffect(const Tbaseffect &e)
{
    XmlDocument doc;
    e.savetonode(doc.createDocumentElement("Effects"));
    return doc.toBytes();
}

// Reads the first effect element of the bytes into a model from the factory.
std::unique_ptr<Tbaseffect> readEffect(const QByteArray &bytes)
{
    XmlDocument doc;
    doc.parse(bytes);
    // The root may be the effect itself, as in the hand-written cases, or a wrapper around it, as
    // writeEffect makes.
    const XmlNode e =
        doc.documentElement().nameIs("effect") ? doc.documentElement() : doc.documentElement().firstChild("effect");
    std::unique_ptr<Tbaseffect> m = Tbaseffect::createfromstring(e.attribute("class"));
    // An unknown class gives a null object; it is passed on unloaded so that the caller can assert
    // on it.
    if (m)
        m->loadfromnode(e);
    return m;
}

template<class T>
T *as(const std::unique_ptr<Tbaseffect> &e)
{
    // EXPECT_NE records a wrong type without stopping the test, because a function that returns a
    // value can't use the ASSERT macros. The pointer returned is then null.
    auto *t = dynamic_cast<T *>(e.get());
    EXPECT_NE(t, nullptr);
    return t;
}

} // namespace

TEST(SharedRecords, ImageInfoIdentity)
{
    Timainfo a, b;
    // 32 hex digits hold a 128-bit identifier. The anchors leave no room for braces or dashes, and
    // lower-case digits don't match.
    const QRegularExpression guid(QStringLiteral("^[0-9A-F]{32}$"));
    EXPECT_TRUE(guid.match(a.id).hasMatch()) << a.id.toStdString();
    EXPECT_NE(a.id, b.id);
    EXPECT_EQ(a.origin, ro_user);

    a.origin = ro_colec;
    a.colec = "C";
    a.name = "N";
    a.imaw = 10;
    a.imah = 20;
    // The ids differed until here. assign copies the id with the other fields, so a copy stands
    // for the same image instead of getting an identity of its own.
    b.assign(a);
    EXPECT_EQ(b.id, a.id);
    EXPECT_EQ(b.origin, ro_colec);
    EXPECT_EQ(b.colec, "C");
    EXPECT_EQ(b.name, "N");
    EXPECT_EQ(b.imaw, 10);
    EXPECT_EQ(b.imah, 20);
}

TEST(SharedRecords, ExifDefaultsAndAssignKeepTheCameraRecord)
{
    TImaExifdata e;
    EXPECT_FALSE(e.setted);
    // -1000 lies outside the range of real latitudes and longitudes, so it can't be mistaken for a
    // position.
    EXPECT_EQ(e.gps.lat, -1000.0f);
    EXPECT_EQ(e.gps.long_, -1000.0f);

    TImaExifdata src;
    src.setted = true;
    src.gps = {41.5f, 2.25f};
    src.camera->make = "Nikon";
    src.camera->model = "D5";
    // Taken before assign, to tell copying into the existing camera record from swapping the
    // record. Pointers to e's camera stay valid, and src keeps its own.
    TCameraExifImage *camera = e.camera.get();
    e.assign(src);
    EXPECT_EQ(e.camera.get(), camera);
    EXPECT_TRUE(e.setted);
    EXPECT_EQ(e.gps.long_, 2.25f);
    EXPECT_EQ(e.camera->model, "D5");
}

TEST(SharedRecords, OwnersFreeTheirEntriesAndUnfilledRecordsStartZeroed)
{
    // Run under a leak checker, these free their eyes and entries.
    auto *face = new TFace;
    face->LEyes.append(new udtptypes::TEye);
    face->LEyes.append(new udtptypes::TEye);
    delete face;
    auto *info = new TDeletePagesInfo;
    for (int i = 0; i < 3; ++i)
        info->Lcoords.append(new TorigCoords(QString::number(i), 0.1f, 0.2f, 0.3f, 0.4f));
    EXPECT_EQ(info->Lcoords[2]->id, "2");
    EXPECT_EQ(info->Lcoords[2]->pos, "");
    delete info;

    // Value-initialised records compare equal, and the record a new stretch effect brings along
    // must equal them too, so it can't start with leftover memory.
    EXPECT_EQ(TValues{}, TValues{});
    TBaseStretchHistogramEffect stretch;
    EXPECT_EQ(*stretch.v, TValues{});
    // 31 is binary 11111: the five lowest bits are all set.
    EXPECT_EQ(AllMovements, TAllowMovement(31));
}

TEST(EffectFactory, KnowsExactlyTheThirteenNamesWithTheirLetterCase)
{
    const QStringList names = {"TBaseOmbraEffect",
                               "TBaseRefleccioEffect",
                               "TBaseBrilloContrastEffect",
                               "TBaseToSepiaEffect",
                               "TBaseBAWEffect",
                               "TBaseDuoToneEffect",
                               "TBaseStretchHistogramEffect",
                               "TBaseRedEyeEffect",
                               "TBaseFiletEffect",
                               "TBaseTranspEffect",
                               "TBaseDifEffect",
                               "TBaseMaskEffect",
                               "TBaseFrameEffect"};
    // The name has to survive the trip through the object, since the class attribute in the XML is
    // what the factory is given on reading. The lookup is case-sensitive, so the lower-case
    // spelling yields null.
    for (const QString &n : names) {
        std::unique_ptr<Tbaseffect> e = Tbaseffect::createfromstring(n);
        ASSERT_NE(e, nullptr) << n.toStdString();
        EXPECT_EQ(e->ClassName(), n);
        EXPECT_EQ(Tbaseffect::createfromstring(n.toLower()), nullptr) << n.toStdString();
    }
    for (const char *n : {"Tbaseffect", "TBaseResourceEffect", "", "TBASEFILETEFFECT"})
        EXPECT_EQ(Tbaseffect::createfromstring(QString::fromLatin1(n)), nullptr) << n;

    // The factory returns objects with their constructor defaults. The image record inside a mask
    // effect starts as ro_template, while a Timainfo made on its own starts as ro_user.
    auto filet = Tbaseffect::createfromstring("TBaseFiletEffect");
    EXPECT_EQ(as<TBaseFiletEffect>(filet)->fdim, 1.0f);
    auto mask = Tbaseffect::createfromstring("TBaseMaskEffect");
    EXPECT_EQ(as<TBaseMaskEffect>(mask)->FImaInfo->origin, ro_template);
}

TEST(EffectXml, ShadowStoresOnlyItsClass)
{
    TBaseOmbraEffect shadow;
    // Values away from the defaults, so that writing any of them would break the byte comparison,
    // and reading must bring the defaults back.
    shadow.dif = 0.9f;
    shadow.ofx = 0.3f;
    shadow.color = 0xFF123456u;
    const QByteArray bytes = writeEffect(shadow);
    // The three leading bytes are the UTF-8 byte order mark. The last hex escape ends at '<'
    // because that is not a hex digit.
    EXPECT_EQ(bytes, QByteArray("\xEF\xBB\xBF<Effects><effect class=\"TBaseOmbraEffect\"/></Effects>"));
    auto back = readEffect(bytes);
    auto *s = as<TBaseOmbraEffect>(back);
    EXPECT_EQ(s->dif, 0.4f);
    EXPECT_EQ(s->ofx, 0.1f);
    EXPECT_EQ(s->ofy, 0.1f);
    EXPECT_EQ(s->transp, 0.05f);
    EXPECT_EQ(s->color, 0u);

    // assign carries the fields that the XML leaves out, so a copy in memory keeps more than a
    // saved effect does.
    s->assign(&shadow);
    EXPECT_EQ(s->dif, 0.9f);
    EXPECT_EQ(s->color, 0xFF123456u);
}

TEST(EffectXml, ColoursDropAlphaAndReadBackOpaque)
{
    TBaseFiletEffect filet;
    // Only the low 24 bits are written: 0xFF0000 is 16711680. The alpha of 0x80 is lost, and
    // reading fills in 0xFF.
    filet.fcolor = 0x80FF0000u;
    const QByteArray bytes = writeEffect(filet);
    EXPECT_TRUE(bytes.contains("<specific color=\"16711680\" dim=\"1\"/>")) << bytes.constData();
    // The temporary unique_ptr lives to the end of the full expression, long enough for the
    // comparison. A result used in several statements needs a variable, like back below.
    EXPECT_EQ(as<TBaseFiletEffect>(readEffect(bytes))->fcolor, 0xFFFF0000u);
    EXPECT_EQ(as<TBaseFiletEffect>(readEffect(writeEffect(TBaseFiletEffect())))->fcolor, 0xFF000000u);

    TBaseDuoToneEffect duo;
    EXPECT_TRUE(writeEffect(duo).contains("<specific color1=\"0\" color2=\"16777215\"/>"));
    auto back = readEffect(writeEffect(duo));
    // Opaque black has to come back as the positive number 4278190080. A value sign-extended from
    // 32 bits would be -16777216 and fail against the 64-bit constant.
    EXPECT_EQ(as<TBaseDuoToneEffect>(back)->fcolor1, 0xFF000000LL);
    EXPECT_EQ(as<TBaseDuoToneEffect>(back)->fcolor2, 0xFFFFFFFFLL);
}

TEST(EffectXml, RegionalAndDotNumbers)
{
    TBaseFiletEffect filet;
    filet.fdim = 1.5f;
    TBaseBrilloContrastEffect bc;
    bc.fbrillo = 0.5f;
    bc.fcontraste = 0.3f;
    QByteArray filetBytes, bcBytes;
    {
        // Both effects are written under a comma. The border width keeps its dot all the same,
        // while brightness and contrast take the regional mark.
        DecimalMarkGuard comma(QLatin1Char(','));
        filetBytes = writeEffect(filet);
        bcBytes = writeEffect(bc);
    }
    EXPECT_TRUE(filetBytes.contains("dim=\"1.5\""));
    // 0.3f is not exactly 0.3; with 15 significant digits it reads 0,300000011920929. Narrowed
    // back to 32 bits on reading, it is 0.3f again.
    EXPECT_TRUE(bcBytes.contains("brightness=\"0,5\" contrast=\"0,300000011920929\""));
    // The same bytes must load under either mark, so a file written with one regional setting
    // opens with another.
    for (QChar mark : {QLatin1Char('.'), QLatin1Char(',')}) {
        DecimalMarkGuard m(mark);
        EXPECT_EQ(as<TBaseFiletEffect>(readEffect(filetBytes))->fdim, 1.5f);
        auto back = readEffect(bcBytes);
        EXPECT_EQ(as<TBaseBrilloContrastEffect>(back)->fbrillo, 0.5f);
        EXPECT_EQ(as<TBaseBrilloContrastEffect>(back)->fcontraste, 0.3f);
    }
}

TEST(EffectXml, MissingSpecificOrAttributesKeepOrDefault)
{
    struct Case
    {
        const char *xml;
        std::function<void(Tbaseffect &)> check;
    };
    // A missing specific element leaves the constructor defaults alone. Once the element is there,
    // a missing or malformed attribute gets a fallback that depends on the field: 1 for dim, but 0
    // for fvalue.
    const Case cases[] = {
        {"<effect class='TBaseFiletEffect'/>",
         [](Tbaseffect &e) { EXPECT_EQ(dynamic_cast<TBaseFiletEffect &>(e).fdim, 1.0f); }},
        {"<effect class='TBaseFiletEffect'><specific dim='wide'/></effect>",
         [](Tbaseffect &e) {
             EXPECT_EQ(dynamic_cast<TBaseFiletEffect &>(e).fdim, 1.0f);
             EXPECT_EQ(dynamic_cast<TBaseFiletEffect &>(e).fcolor, 0xFF000000u);
         }},
        {"<effect class='TBaseTranspEffect'><specific/></effect>",
         [](Tbaseffect &e) { EXPECT_EQ(dynamic_cast<TBaseTranspEffect &>(e).fvalue, 0.0f); }},
        {"<effect class='TBaseDuoToneEffect'/>",
         [](Tbaseffect &e) { EXPECT_EQ(dynamic_cast<TBaseDuoToneEffect &>(e).fcolor2, 0xFFFFFFFFLL); }},
        {"<effect class='TBaseRedEyeEffect'><specific><eye/></specific></effect>",
         [](Tbaseffect &e) {
             auto &r = dynamic_cast<TBaseRedEyeEffect &>(e);
             ASSERT_EQ(r.Count(), 1);
             // Preset to 1 so that the zeros below prove that Get wrote them. An eye without
             // attributes still counts as an area.
             float x = 1, y = 1, w = 1, h = 1;
             r.Get(0, x, y, w, h);
             EXPECT_EQ(x, 0.0f);
             EXPECT_EQ(y, 0.0f);
             EXPECT_EQ(w, 0.0f);
             EXPECT_EQ(h, 0.0f);
         }},
        {"<effect class='TBaseMaskEffect'><specific filename='m.png'/></effect>",
         [](Tbaseffect &e) {
             auto &m = dynamic_cast<TBaseMaskEffect &>(e);
             EXPECT_EQ(m.ffilename, "m.png");
             EXPECT_EQ(m.FImaInfo->origin, ro_template);
         }},
        {"<effect class='TBaseFrameEffect'><specific><origin_info colec='a b'/></specific></effect>",
         [](Tbaseffect &e) {
             auto &f = dynamic_cast<TBaseFrameEffect &>(e);
             EXPECT_EQ(f.ffilename, "");
             // An origin_info without an origin leaves ro_template in place and still delivers its
             // other attributes.
             EXPECT_EQ(f.FImaInfo->origin, ro_template);
             EXPECT_EQ(f.FImaInfo->colec, "a b");
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.xml);
        auto e = readEffect(QByteArray(c.xml));
        ASSERT_NE(e, nullptr);
        c.check(*e);
    }
}

TEST(EffectXml, RedEyeReadTwiceGivesTheSameAreas)
{
    TBaseRedEyeEffect r;
    r.Add(0.1f, 0.2f, 0.3f, 0.4f);
    r.Add(0.5f, 0.6f, 0.7f, 0.8f);
    XmlDocument doc;
    const XmlNode e = r.savetonode(doc.createDocumentElement("Effects"));
    TBaseRedEyeEffect back;
    back.loadfromnode(e);
    // Loading replaces the areas already held. If it appended, the count would be 4 instead of 2.
    back.loadfromnode(e);
    ASSERT_EQ(back.Count(), 2);
    float x, y, w, h;
    back.Get(1, x, y, w, h);
    EXPECT_EQ(w, 0.7f);
    // A default-constructed node has an empty name, which the loader rejects with a message
    // quoting it.
    EXPECT_EQ(errorOf([&] { back.loadfromnode(XmlNode()); }), "baseeffect.load()>nodename=\"\" encountered!");
}

TEST(EffectXml, StretchValuesReadAt32BitPrecision)
{
    TBaseStretchHistogramEffect s;
    s.v->ScaleFactorRed = 1.1; // a 64-bit value
    s.v->OriginalRangeLeftgreen = 17;
    DecimalMarkGuard m(QLatin1Char('.'));
    const QByteArray bytes = writeEffect(s);
    EXPECT_TRUE(bytes.contains("histo_scale_red=\"1.1\"")) << bytes.constData();
    auto back = readEffect(bytes);
    // The text holds 1.1, but the reader passes it through a 32-bit float, so the result is about
    // 1.10000002 and not the double that was saved. The integer field is unaffected.
    EXPECT_EQ(as<TBaseStretchHistogramEffect>(back)->v->ScaleFactorRed, static_cast<double>(1.1f));
    EXPECT_EQ(as<TBaseStretchHistogramEffect>(back)->v->OriginalRangeLeftgreen, 17);
}

TEST(EffectScript, StatementsOfEveryKind)
{
    TBaseFiletEffect filet;
    filet.fcolor = 0xFF00FF00u;
    filet.fdim = 0.5f;
    TBaseBrilloContrastEffect bc;
    bc.fbrillo = 0.25f;
    bc.fcontraste = -1;
    bc.fsaturation = 2;
    TBaseTranspEffect transp;
    transp.fvalue = 0.75f;
    TBaseDuoToneEffect duo;
    TBaseMaskEffect mask;
    mask.ffilename = "m.png";
    mask.FImaInfo->origin = ro_colec;
    mask.FImaInfo->colec = "C1";
    mask.FImaInfo->name = "heart";
    TBaseFrameEffect frame;
    frame.ffilename = "f\".png";
    frame.FImaInfo->origin = ro_user;

    struct Case
    {
        // Brace initialisation of the array extends the life of a temporary bound to this
        // reference to that of the array. Giving Case a constructor, or filling a container
        // instead, would leave the reference dangling.
        const Tbaseffect &e;
        QString js;
    };
    // Colours lose their alpha, origins appear as numbers, and quotes in file names are escaped.
    // The resource path follows the origin: ro_colec builds it from collection, name and class,
    // ro_user puts the image folder before the file name. The stretch effect yields no statement.
    const Case cases[] = {
        {TBaseOmbraEffect(), "var obj2=obj.addombraeffect();"},
        {filet, "var obj2=obj.addfileteeffect(\"#00FF00\",0.5);"},
        {transp, "var obj2=obj.addtranspeffect(0.75);"},
        {bc, "var ef=obj.addbrillocontrasteffect();ef.setvalues(0.25,-1,2);"},
        {TBaseToSepiaEffect(), "var ef=obj.addsepiaeffect();"},
        {TBaseBAWEffect(), "var ef=obj.addbaweffect();"},
        {duo, "var obj2=obj.addduotoneeffect(\"#000000\",\"#FFFFFF\");"},
        {TBaseRedEyeEffect(), "var ef=obj.addredeyeffect();"},
        {TBaseStretchHistogramEffect(), ""},
        {mask, "var o=new TImaInfo();o.origin=1;o.colec=\"C1\";o.name=\"heart\";o.imaw=0;o.imah=0;"
               "var obj2=obj.addmaskeffect(\"col/C1_heart_TBaseMaskEffect\",\"m.png\",o);"},
        {frame, "var o=new TImaInfo();o.origin=0;o.colec=\"\";o.name=\"\";o.imaw=0;o.imah=0;"
                "var obj2=obj.addframeeffect(\"img/f\\\".png\",\"f\\\".png\",o);"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.e.tojavascript("img/", "tpl/", "col/"), c.js) << c.e.ClassName().toStdString();
    // The reflection effect has no script form and the transparency effect no assign. Both raise
    // EAbstractError instead of quietly doing nothing.
    EXPECT_THROW(TBaseRefleccioEffect().tojavascript("", "", ""), EAbstractError);
    EXPECT_THROW(TBaseTranspEffect().assign(&transp), EAbstractError);
}

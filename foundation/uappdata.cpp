/*
 * Fills, copies and frees the holder of look and behaviour settings. Construction takes the values
 * from the installation configuration; assign later overwrites the whole holder from another one.
 * The help addresses, upload settings and slides are separately owned objects, so their contents
 * are copied while each holder keeps its own instances.
 */
#include "uappdata.h"

#include "usettings.h"

namespace {
// The low byte of each value.
RgbBytes rgb(int r, int g, int b)
{
    // Masking wraps rather than clamps: 300 becomes 44 and -1 becomes 255.
    return RgbBytes{static_cast<quint8>(r & 0xFF), static_cast<quint8>(g & 0xFF), static_cast<quint8>(b & 0xFF)};
}
} // namespace

// The list holds raw pointers and would not free the slides by itself.
TConfigBackgrounds::~TConfigBackgrounds()
{
    clearmainbacks();
}

void TConfigBackgrounds::clearmainbacks()
{
    // qDeleteAll frees the objects but leaves their pointers in the list, so the clear must follow
    // at once.
    qDeleteAll(main);
    main.clear();
}

void TConfigBackgrounds::assign(const TConfigBackgrounds &s)
{
    // Without this test a self-assignment would free the slides before they are copied.
    if (&s == this)
        return;
    clearmainbacks();
    // New objects are made because each holder deletes its own slides; sharing the pointers would
    // free them twice.
    for (const TMainBackground *slide : s.main)
        main.append(new TMainBackground(slide->dir, slide->filename));
    main_slide_time = s.main_slide_time;
    maquetador = s.maquetador;
}

// The three owned parts are created before the body runs, since the body writes through helpurl.
// Fields that it does not set, such as the logos, the disabled button colours, thumbcolorw and
// autocrop, keep the defaults from their declarations, as do the upload settings and the slides.
TGenconfig::TGenconfig()
    : helpurl(std::make_unique<THelpUrldata>())
    , data(std::make_unique<TConfigData>())
    , backgrounds(std::make_unique<TConfigBackgrounds>())
{
    const BookConfigValues &c = bookConfig();
    helpurl->ima = c.IMAURL;
    helpurl->text = c.TEXTURL;
    helpurl->clipart = c.CLIPARTURL;
    helpurl->rectangle = c.RECTANGLEURL;
    helpurl->calendar = c.CALENDARURL;
    helpurl->myimas = c.MYIMASURL;
    helpurl->bcks = c.BCKSURL;
    helpurl->masks = c.MASKSURL;
    helpurl->frames = c.FRAMESURL;
    helpurl->templates = c.TEMPLATESURL;
    helpurl->pages = c.PAGESURL;
    helpurl->cliparts = c.CLIPARTSURL;

    trackbarcolor = rgb(c.SB1_R, c.SB1_G, c.SB1_B);
    trackbar2color = rgb(c.SB2_R, c.SB2_G, c.SB2_B);
    tvcolor = rgb(c.TV1_R, c.TV1_G, c.TV1_B);
    tv2color = rgb(c.TV2_R, c.TV2_G, c.TV2_B);
    app_res = c.APP_RES;
    usedcolor = rgb(c.USED_R, c.USED_G, c.USED_B);
    uploadedcolor = rgb(c.UPLOADED_R, c.UPLOADED_G, c.UPLOADED_B);
    stroke_circle = c.STROKE_CIRCLE;
    but_idle_bck = rgb(c.BUTTONS_IDLE_BCK_R, c.BUTTONS_IDLE_BCK_G, c.BUTTONS_IDLE_BCK_B);
    but_over_bck = rgb(c.BUTTONS_OVER_BCK_R, c.BUTTONS_OVER_BCK_G, c.BUTTONS_OVER_BCK_B);
    but_pressed_bck = rgb(c.BUTTONS_PRESSED_BCK_R, c.BUTTONS_PRESSED_BCK_G, c.BUTTONS_PRESSED_BCK_B);
    but_idle_filet = rgb(c.BUTTONS_IDLE_FILET_R, c.BUTTONS_IDLE_FILET_G, c.BUTTONS_IDLE_FILET_B);
    but_over_filet = rgb(c.BUTTONS_OVER_FILET_R, c.BUTTONS_OVER_FILET_G, c.BUTTONS_OVER_FILET_B);
    but_pressed_filet = rgb(c.BUTTONS_PRESSED_FILET_R, c.BUTTONS_PRESSED_FILET_G, c.BUTTONS_PRESSED_FILET_B);
    bckcolor = rgb(c.BCK_R, c.BCK_G, c.BCK_B);
    // Built without rgb(), so these values are not masked; the fourth is the line width.
    linecolor = Tlinecolor{c.LINE_R, c.LINE_G, c.LINE_B, c.LINE_W};
    degrad1color = rgb(c.DEGRAD1_R, c.DEGRAD1_G, c.DEGRAD1_B);
    degrad2color = rgb(c.DEGRAD2_R, c.DEGRAD2_G, c.DEGRAD2_B);
    // The file has only red keys for the thumbnail colours.
    thumbselectcolor = rgb(c.THUMBS_SELECT_R, 0, 0);
    thumbunselectcolor = rgb(c.THUMBS_UNSELECT_R, 0, 0);
    thumbselectbckcolor = rgb(c.THUMBS_SELECT_BCK_R, 0, 0);
    thumbunselectbckcolor = rgb(c.THUMBS_UNSELECT_BCK_R, 0, 0);
    fullstrokebuttons = c.FULL_STROKE_BUTTONS;
    guifont = c.GUI_FONT;
    guifontbold = c.GUI_FONT_BOLD;
    backisclose = c.BACKISCLOSE;
    vatnoshow = c.VATNOSHOW;
    pricedesglosenoshow = c.DESNOSHOW;
    savereminder = c.SAVEREMINDER;
    extraq = c.EXTRAQ;
}

TGenconfig::~TGenconfig() = default;

// Copy assignment is deleted, so the fields are copied one by one here. A field added to the class
// needs its own line, or the target silently keeps its old value.
void TGenconfig::assign(const TGenconfig &s)
{
    if (&s == this)
        return;
    // Copies into the existing object instead of replacing it, so pointers to this holder's
    // helpurl stay valid; the same holds for data and backgrounds.
    helpurl->assign(*s.helpurl);
    setted = s.setted;
    data->assign(*s.data);
    style = s.style;
    logo = s.logo;
    logo_alt = s.logo_alt;
    logomini = s.logomini;
    logojobnum = s.logojobnum;
    logoinfo = s.logoinfo;
    applogo = s.applogo;
    trackbarcolor = s.trackbarcolor;
    trackbar2color = s.trackbar2color;
    tvcolor = s.tvcolor;
    tv2color = s.tv2color;
    app_res = s.app_res;
    usedcolor = s.usedcolor;
    uploadedcolor = s.uploadedcolor;
    stroke_circle = s.stroke_circle;
    but_idle_bck = s.but_idle_bck;
    but_over_bck = s.but_over_bck;
    but_pressed_bck = s.but_pressed_bck;
    but_disabled_bck = s.but_disabled_bck;
    but_idle_filet = s.but_idle_filet;
    but_over_filet = s.but_over_filet;
    but_pressed_filet = s.but_pressed_filet;
    but_disabled_filet = s.but_disabled_filet;
    bckcolor = s.bckcolor;
    linecolor = s.linecolor;
    degrad1color = s.degrad1color;
    degrad2color = s.degrad2color;
    thumbselectcolor = s.thumbselectcolor;
    thumbunselectcolor = s.thumbunselectcolor;
    thumbselectbckcolor = s.thumbselectbckcolor;
    thumbunselectbckcolor = s.thumbunselectbckcolor;
    thumbcolorw = s.thumbcolorw;
    fullstrokebuttons = s.fullstrokebuttons;
    guifont = s.guifont;
    guifontbold = s.guifontbold;
    backisclose = s.backisclose;
    vatnoshow = s.vatnoshow;
    pricedesglosenoshow = s.pricedesglosenoshow;
    savereminder = s.savereminder;
    extraq = s.extraq;
    // This frees the target's old slides, so no pointer to one of them may be used afterwards.
    backgrounds->assign(*s.backgrounds);
    showguias = s.showguias;
    permanentGallery = s.permanentGallery;
    autocrop = s.autocrop;
}

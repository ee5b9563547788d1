#pragma once

#include "ubasememo.h"
#include "udtppage.h"
#include "udtpshape.h"
#include "utextutils.h"

// The editable text box. Every text property lives in its model
// (TbaseMemo); writing one goes through the change events and renders the
// box again into its picture, at a resolution that grows as pages get
// smaller (96 to 288 dpi).
class TDtpMemo : public TDtpShape, public TextAlignment
{
public:
    MODEL_CLASS_NAME(TDtpMemo)
    TDtpMemo(QGraphicsItem *canvasl, TDtpPage *pare);

    ShapeFamily family() const override { return ShapeFamily::memo; }
    TbaseMemo *getxmlData() const { return static_cast<TbaseMemo *>(xmldata()); }

    void Assign(TDtpShape *s, bool assignbounds, bool onlymainprop) override;
    void highres(bool sync) override;
    void lowres() override;
    // A new size renders the box again; a move or turn does not.
    void setdocbounds(float X, float Y, float w, float h, float a, bool generateChangeEvent) override;
    void Refresh() override;
    // The last rendering had to shorten or drop text.
    bool HasWarning() const override { return lastrendertrimmed; }

    // Extra margins in millimetres.
    virtual float getextraMargeL() const { return 0; }
    virtual float getextraMargeR() const { return 0; }
    // Stores the text and its colours without events and renders again.
    virtual void SetTextsProps_NoEventsCall(const QString &v, float size, quint32 color, quint32 bckcolor,
                                            int bckalpha);
    // Renders the text without events or repaint.
    void CropText();
    // Lays ftext out: into the picture, or only measured (onlychecktext)
    // on a scratch bitmap. The caller owns the columns.
    QList<TColumn *> LayoutText(const QString &ftext, float &realfontsize, float &realmarginx, float &realmarginy,
                                bool onlychecktext);
    // The resolution the text is rendered at.
    float renderDpi() const;
    void refitAfterHandleResize() override { CropText(); }

    // --- properties (the model's values) -----------------------------------------
    QString Text() const { return getxmlData()->ftext; }
    void setText(const QString &v);
    float FontSize() const { return getxmlData()->ffontsize; }
    void setFontSize(float v);
    QString FontName() const { return getxmlData()->ffontname; }
    void setFontName(const QString &v);
    quint32 FontColor() const { return getxmlData()->ffontcolor; }
    void setFontColor(quint32 v);
    quint32 BackGroundColor() const { return getxmlData()->FBackgroundcolor; }
    void setBackGroundColor(quint32 v);
    int BackGroundAlpha() const { return getxmlData()->FBackgroundAlpha; }
    void setBackGroundAlpha(int v);
    bool Bold() const { return getxmlData()->fbold; }
    void setBold(bool v);
    bool Italic() const { return getxmlData()->fitalic; }
    void setItalic(bool v);
    bool Underline() const { return getxmlData()->funderline; }
    void setUnderline(bool v);
    // 0 centred, 1 left, 2 right, 3 justified.
    int HorzAlign() const { return getxmlData()->FHorzTextAlign; }
    void SetHorzAlign(int v) override;
    // 0 centred, 1 top, 2 bottom.
    int VertAlign() const { return getxmlData()->FVertTextAlign; }
    void SetVertAlign(int v) override;
    bool WordWrap() const { return getxmlData()->FWordWrap; }
    void setWordWrap(bool v);
    bool Fontautosize() const { return getxmlData()->ffontautosize; }
    void setFontautosize(bool v);
    // Degrees: 0, 90, 180 or 270; turned boxes swap their minimum sizes.
    int Rotation() const { return getxmlData()->FRotation; }
    void setRotation(int v);
    // Stored only: no event, no rendering.
    int Fontautosize_percent() const { return getxmlData()->ffontautosize_percent; }
    void setFontautosize_percent(int v) { getxmlData()->ffontautosize_percent = v; }
    // The text is still the one the template gave.
    bool GetisDeftext() const { return Text() == getxmlData()->forigtext; }
    float currentfontsize() const { return Fcurrentfontsize; }
    void setCurrentfontsize(float v) { Fcurrentfontsize = v; }
    float currentmarginy() const { return FCurrentMarginy; }
    void setCurrentmarginy(float v) { FCurrentMarginy = v; }

protected:
    TDtpMemo(QGraphicsItem *canvasl, TDtpPage *pare, std::unique_ptr<TBaseshape> model);
    TBaseFMXDtp *newControl() override;
    void controlCreated() override;
    void initOwnValues(bool lowres, bool loadresources, const QString &overridedir) override;
    // Lays the text out into the object's picture; columns dropped.
    void relayoutText();
    // What the picture is drawn from (keptpictures.h).
    QByteArray pictureKey() const;
    void installCropText();
    // The standard writing of a property: events around store, layout and
    // repaint.
    void writeProperty(const std::function<void()> &store);

    float Fcurrentfontsize = 0;
    float FCurrentMarginx = 0;
    float FCurrentMarginy = 0;
    bool lastrendertrimmed = false;
    TextLayout Layout; // measures for the picture's canvas
};

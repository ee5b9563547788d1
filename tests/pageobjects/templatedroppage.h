#pragma once

// The pages a template drop works on, shared by its tests and its
// benchmark: objects placed as the page places its own, a spread built from
// its model and a catalogue template's page as the server sends it.

#include "ubasepage.h"
#include "udtpdocument.h"
#include "udtppage.h"
#include "udtpshape.h"

#include <QGraphicsRectItem>
#include <QList>
#include <QRectF>

// A listed object of the page, made by the factory and wired as the page
// wires its own.
template<class T = TDtpShape>
T *addListedShape(TDtpPage *p, const QString &classe, float x, float y, float w, float h, float a = 0)
{
    TDtpShape *s = TDtpShape::CreateFromString(classe, p->GetLayout(), p).release();
    p->AttachShape(s, true);
    s->setdocbounds(x, y, w, h, a, false);
    return dynamic_cast<T *>(s);
}

// A page of w x h mm built from its model, as a page of a loaded project is.
inline TDtpPage *modelBuiltPage(TdtpDocument &doc, float w, float h)
{
    TDtpPage *p = doc.NewPage(pe_all, false);
    p->SetSize(w, h, false);
    p->Initfromxmldata(nullptr, false, true, true, false, nullptr, nullptr, pp_both, false, QPointF(0, 0), QString());
    return p;
}

// A catalogue template's page of w x h mm with an empty photo frame at each
// of frames (mm), made on the document and stored as the server sends it.
// The caller owns it.
inline TBasePage *storedTemplatePage(TdtpDocument &doc, float w, float h, const QList<QRectF> &frames)
{
    TDtpPage *t = doc.NewPage(pe_all, false);
    t->SetSize(w, h, false);
    for (const QRectF &r : frames)
        addListedShape(t, "TDtpImage", r.x(), r.y(), r.width(), r.height());
    XmlDocument x;
    t->xmldata()->savetonode(x.createDocumentElement("xml"), false, {}, QString());
    doc.delpage(t);
    auto *T = new TBasePage;
    T->loadfromnode(x.documentElement().firstChild("pag"), false, false, pp_both, true, {}, nullptr, QString(), false);
    return T;
}

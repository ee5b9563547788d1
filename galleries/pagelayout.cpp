/*
 * Carries a page's objects over a change of page size. Recording divides their bounds by the
 * page's frame; placing multiplies the stored fractions by the new frame, matching objects by id.
 * Both sides must therefore use the same origin for a half: the right one starts past the spine,
 * at T / 2 + S / 2.
 */
#include "pagelayout.h"

#include "shelllog.h"
#include "ubasepage.h"
#include "ubaseshape.h"
#include "udtppage.h"
#include "udtpshape.h"

PageFrame currentPageFrame(const TDtpPage &page, float E, float A)
{
    PageFrame f;
    f.S = page.getllomwidth();
    f.E = E;
    f.A = A;
    f.W = page.DocWidth();
    f.H = page.DocHeight();
    return f;
}

PageFrame currentPageFrame(const TDtpPage &page)
{
    int E = 0, A = 0;
    if (page.istapa())
        TDtpPage::CalcDifDimsTapaPerAcabados(E, A);
    return currentPageFrame(page, float(E), float(A));
}

std::unique_ptr<TDeletePagesInfo> recordPageLayout(const TDtpPage &page, const PageFrame &frame)
{
    auto info = std::make_unique<TDeletePagesInfo>();
    info->llomworig = frame.S;
    info->difancho = qint32(frame.E);
    info->difalto = qint32(frame.A);
    const double T = frame.T(), V = frame.V(), P = frame.P(), S = frame.S;
    info->realdocwidth = float(T);
    info->realdocheight = float(V);
    // Both tests against the middle are strict: an object that touches or crosses it is recorded
    // as BOTH.
    const double M = T / 2;
    for (const TDtpShape *s : page.GetDtpShapes()) {
        const double x = s->DocLeft(), y = s->DocTop(), w = s->DocWidth(), h = s->DocHeight();
        const QString id = s->xmldata()->id;
        TorigCoords *c;
        if (x + w < M) {
            c = new TorigCoords(id, float(x / P), float(y / V), float(w / P), float(h / V));
            c->pos = QStringLiteral("LEFT");
        } else if (x > M) {
            // With T 410 and S 10, M is 205 and P 200: an object at x 220, 100 wide, is stored as
            // x 0.05 and w 0.5. In a frame with T 510 and the same spine, P is 250 and it comes
            // back at 272.5, 125 wide.
            c = new TorigCoords(id, float((x - (M + S / 2)) / P), float(y / V), float(w / P), float(h / V));
            c->pos = QStringLiteral("RIGHT");
        } else {
            c = new TorigCoords(id, float(x / T), float(y / V), float(w / T), float(h / V));
            c->pos = QStringLiteral("BOTH");
        }
        info->Lcoords.append(c);
    }
    return info;
}

void placeRecordedLayout(TDtpPage &page, const TDeletePagesInfo &info, const PageFrame &now)
{
    const double T = now.T(), V = now.V(), P = now.P(), S = now.S;
    for (const TorigCoords *c : info.Lcoords) {
        TBaseshape *model = page.xmldata()->findshapebyid(c->id);
        // A model whose data holds no page object is skipped like an id that is not found.
        auto *s = model ? dynamic_cast<TDtpShape *>(model->data) : nullptr;
        if (!s) {
            shellLog(QStringLiteral("replace layout: object ") + c->id + QStringLiteral(" not found"), true);
            continue;
        }
        double left, width;
        if (c->pos == QLatin1String("LEFT")) {
            left = P * c->x;
            width = P * c->w;
        } else if (c->pos == QLatin1String("RIGHT")) {
            left = T / 2 + S / 2 + P * c->x;
            width = P * c->w;
        } else {
            left = T * c->x;
            width = T * c->w;
        }
        s->setdocbounds(float(left), float(V * c->y), float(width), float(V * c->h), s->DocAngle(), false);
    }
}

#include "uwndmain.h"

#include "ubitmapspeedbutton.h"
#include "usettings.h"
#include "windowregistry.h"

#include <QHBoxLayout>

TWNDMain::TWNDMain(QWidget *parent) : PlaceholderStep(parent)
{
    buildRoot();
    auto *row = new QHBoxLayout(body);
    // The steps the start screen leads to: a new project, the projects.
    const std::pair<const char *, const char *> targets[] = {{"TWNDSelEntorno", "Nuevo proyecto"},
                                                             {"TWNDOpenProj", "Mis proyectos"}};
    for (const auto &[cls, caption] : targets) {
        auto *b = new TBitmapSpeedButton(body);
        b->setObjectName(QStringLiteral("B") + QString::fromLatin1(cls));
        b->setProperty("StyleLookup", QStringLiteral("buttonstyle"));
        b->SetTextVisible(true);
        b->SetBackgroundColor(QColor(70, 110, 160));
        b->SetBackgroundOverColor(QColor(90, 130, 180));
        b->SetBackgroundPressedColor(QColor(50, 80, 120));
        b->SetTextColor(Qt::white);
        b->SetTextOverColor(Qt::white);
        b->SetTextPressedColor(Qt::white);
        b->settext(QString::fromUtf8(caption));
        b->setFixedSize(170, 40);
        const QString target = QString::fromLatin1(cls);
        b->OnClick = [this, target](TObject *) { ChangeStep(this, programWindowAs<TBookForm>(target)); };
        row->addWidget(b);
    }
    RegisterReadyForm(this);
}

bool TWNDMain::Init()
{
    PlaceholderStep::Init();
    return true;
}

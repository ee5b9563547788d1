#include "uwndselectdirectory.h"

#include <QBoxLayout>
#include <QLineEdit>

TWNDSelectDirectory::TWNDSelectDirectory(QWidget *parent) : PlaceholderDialog(parent)
{
    buildRoot();
    QWidget *root = rootLayout();
    m_folder = new QLineEdit(root);
    m_folder->setObjectName(QStringLiteral("EFolder"));
    m_folder->setPlaceholderText(QStringLiteral("Carpeta"));
    if (auto *column = qobject_cast<QBoxLayout *>(root->layout()))
        column->insertWidget(1, m_folder);
    RegisterReadyForm(this);
}

QString TWNDSelectDirectory::SelectedDir() const
{
    QString dir = m_folder->text().trimmed();
    if (dir.isEmpty())
        return dir;
    if (!dir.endsWith(QLatin1Char('/')) && !dir.endsWith(QLatin1Char('\\')))
        dir += QLatin1Char('/');
    return dir;
}

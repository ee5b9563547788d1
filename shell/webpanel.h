#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QLabel;

// The page of the main window's web panel. Before it loads an address it
// reports it through OnShouldStartLoading (the photo-source logins watch
// their redirect addresses there).
class WebView : public QWidget
{
    Q_OBJECT
public:
    explicit WebView(QWidget *parent = nullptr) : QWidget(parent) {}

    virtual void setUrl(const QString &url) = 0;

    std::function<void(const QString &url)> OnShouldStartLoading;
};

// The system browser stands in for an embedded one: the panel names the
// address, reports it, and http and https addresses open in the browser.
class SystemBrowserView : public WebView
{
    Q_OBJECT
public:
    explicit SystemBrowserView(QWidget *parent = nullptr);

    void setUrl(const QString &url) override;
    QString url() const { return m_url; }

private:
    QString m_url;
    QLabel *m_note = nullptr;
    QLabel *m_address = nullptr;
};

// Makes the page of the web panel; tests put a fake view in place.
// Unset: a SystemBrowserView.
void setWebViewFactoryHook(std::function<WebView *(QWidget *parent)> hook);
std::function<WebView *(QWidget *parent)> webViewFactoryHook();
WebView *createWebView(QWidget *parent);

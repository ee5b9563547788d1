#pragma once

#include "tobject.h"

#include <QString>

// The customer's Facebook login for one session. The session makes one at
// start; the start screen's login fills it.
class TFacebook2 : public TObject
{
public:
    QString apikey;      // the application identifier
    QString AccessToken; // never written to the settings file
    QString sessionkey;
    QString readirecturl; // the redirect address with the check identifier
    QString authorization_code;
};

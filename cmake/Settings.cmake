# Build-time settings that the program keeps out of its sources.
# Each has a default; a distributor overrides them with -D at configure time.

set(PHOTOBOOK_SIGN_KEYWORD "SKIPCHECK" CACHE STRING
    "Nine-letter upper-case word that skips a signature check of book_config.txt")
set(PHOTOBOOK_SIGN_LABEL "photobookcfg" CACHE STRING
    "Twelve-character label mixed into the signatures of book_config.txt")
set(PHOTOBOOK_SIGN_SALT "c7Q2vLm9Xr4Tz8Kp1Wd6Hn3" CACHE STRING
    "Twenty-three-character salt mixed into the signatures of book_config.txt")
set(PHOTOBOOK_SCRAMBLE_MULT "52845" CACHE STRING "Multiplier of the settings scrambler's rolling key")
set(PHOTOBOOK_SCRAMBLE_ADD "22719" CACHE STRING "Addend of the settings scrambler's rolling key")
set(PHOTOBOOK_DEFAULT_URL1 "https://lab.example.net/book/book_isapi.dll" CACHE STRING
    "Service address used when book_config.txt names none")

string(LENGTH "${PHOTOBOOK_SIGN_KEYWORD}" _len)
if(NOT _len EQUAL 9)
    message(FATAL_ERROR "PHOTOBOOK_SIGN_KEYWORD must have 9 characters")
endif()
string(LENGTH "${PHOTOBOOK_SIGN_LABEL}" _len)
if(NOT _len EQUAL 12)
    message(FATAL_ERROR "PHOTOBOOK_SIGN_LABEL must have 12 characters")
endif()
string(LENGTH "${PHOTOBOOK_SIGN_SALT}" _len)
if(NOT _len EQUAL 23)
    message(FATAL_ERROR "PHOTOBOOK_SIGN_SALT must have 23 characters")
endif()

# The program's version block: the maker's company name is also the signer
# that a downloaded installer must carry.
set(PHOTOBOOK_COMPANY_NAME "Velmora, S.L." CACHE STRING "Maker's company name (version block, expected installer signer)")
set(PHOTOBOOK_PRODUCT_NAME "Brelvano Plus" CACHE STRING "Product name of the version block")
set(PHOTOBOOK_BUILD_NUMBER "0" CACHE STRING "Fourth part of the file version")

# The pass phrase of the ciphered session log files; whoever reads the logs
# needs the same value.
set(PHOTOBOOK_LOG_PASSWORD "Tomillo Verdaze Parcela7-9%" CACHE STRING "Pass phrase of the ciphered session log files")

# Keys shared with the laboratory's service: both sides must use the same values.
set(PHOTOBOOK_SESSION_LOG_KEY "40961" CACHE STRING
    "16-bit key that scrambles the session and chat logs sent to the service")
set(PHOTOBOOK_LOGIN_MULT "33893" CACHE STRING "Multiplier of the shop login scrambler")
set(PHOTOBOOK_LOGIN_ADD "17411" CACHE STRING "Addend of the shop login scrambler")
set(PHOTOBOOK_LOGIN_USER_KEY "28541" CACHE STRING "Start key of the shop login scrambler for the user name")
set(PHOTOBOOK_LOGIN_PWD_KEY "51077" CACHE STRING "Start key of the shop login scrambler for the password")

# The phrase that, typed into the support chat, switches the administrator
# tools on. Empty (the default) switches the phrase off.
set(PHOTOBOOK_CHAT_ADMIN_PHRASE "" CACHE STRING "Support-chat phrase that shows the administrator tools (empty: none)")

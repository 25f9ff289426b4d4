REM // ZW-CE: Start of CESYSGEN.BAT file.

REM // ZW-CE: Start of module definition for module  WININET
set CE_MODULES=%CE_MODULES% wininet

REM // ZW-CE: Start of module definition for module  BROKEN
set CE_MODULES=%CE_MODULES% broken

REM // ZW-CE: Start of module definition for module  SHELLMOD
set CE_MODULES=%CE_MODULES% shellmod
set SHELLMOD_COMPONENTS=%SHELLMOD_COMPONENTS% explorer
set SHELLMOD_COMPONENTS=%SHELLMOD_COMPONENTS% taskbar

REM // ZW-CE: Start of module definition for module  FILESYS
set CE_MODULES=%CE_MODULES% filesys
set FILESYS_COMPONENTS=%FILESYS_COMPONENTS% fsmain

REM // ZW-CE: Start of module definition for module  GWES
set CE_MODULES=%CE_MODULES% gwes
set GWE1_COMPONENTS=%GWE1_COMPONENTS% msgque
set GWE2_COMPONENTS=%GWE2_COMPONENTS% wmbase
set GWES_COMPONENTS=gwe1 gwe2

REM // ZW-CE: Start of module definition for module  NK
set CE_MODULES=%CE_MODULES% nk

REM // ZW-CE: Start of module definition for module  COREDLL
set CE_MODULES=%CE_MODULES% coredll
set COREDLL_COMPONENTS=%COREDLL_COMPONENTS% coremain
set COREDLL_COMPONENTS=%COREDLL_COMPONENTS% corestr
set COREDLL_COMPONENTS=%COREDLL_COMPONENTS% lmem

REM // ZW-CE: End of CESYSGEN.BAT file.

@echo off
rem The modules and components of the image of SAMPLE.
set CE_MODULES=nk coredll filesys gwes
set COREDLL_COMPONENTS=coremain lmem corestr
set FILESYS_COMPONENTS=fsmain
set GWES_COMPONENTS=gwe1 gwe2 wmbase msgque
if not defined SAMPLE_NO_SHELL set CE_MODULES=%CE_MODULES% shellmod
if not defined SAMPLE_NO_SHELL set SHELLMOD_COMPONENTS=taskbar explorer
if /i "%_TGTPLAT%"=="CEPC" set CE_MODULES=%CE_MODULES% wininet

@echo off
rem The modules and components of the image of Kiosk.
set CE_MODULES=nk coredll  gwes
set GWES_COMPONENTS=gwe3 gwe4 msgque
set KIOSK_EXTRA_COMPONENTS_LIST=taskbar
set ce_modules_note=not a selection: the name differs in case

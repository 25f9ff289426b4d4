@echo off
rem ZW for CE: deletes every file in _FLATRELEASEDIR; its sub-folders are kept. A release
rem folder that is not there has nothing to clean. It refuses a value that is empty, that is
rem not the full path of an existing folder, or that names the root of a drive, so that a
rem wrong environment never empties another folder.
if not defined _FLATRELEASEDIR goto noenv
if "%_FLATRELEASEDIR%"=="" goto noenv
if not exist "%_FLATRELEASEDIR%" goto missing
pushd "%_FLATRELEASEDIR%" 2>nul || goto nofolder
if /i not "%CD%"=="%_FLATRELEASEDIR%" goto notfull
set ZARVCLFR_FOLDER=%CD%
cd ..
if /i "%CD%"=="%ZARVCLFR_FOLDER%" goto root
popd
set ZARVCLFR_FOLDER=
del /q "%_FLATRELEASEDIR%\*.*"
echo ZARVCLFR: the files of %_FLATRELEASEDIR% deleted
exit /b 0
:missing
echo ZARVCLFR: %_FLATRELEASEDIR% is not there: nothing to clean
exit /b 0
:noenv
echo ZARVCLFR: run WINCE.BAT first 1>&2
exit /b 1
:nofolder
echo ZARVCLFR: _FLATRELEASEDIR "%_FLATRELEASEDIR%" is not an existing folder 1>&2
exit /b 1
:notfull
popd
echo ZARVCLFR: _FLATRELEASEDIR "%_FLATRELEASEDIR%" is not the full path of a folder 1>&2
exit /b 1
:root
popd
set ZARVCLFR_FOLDER=
echo ZARVCLFR: _FLATRELEASEDIR "%_FLATRELEASEDIR%" is the root of a drive 1>&2
exit /b 1

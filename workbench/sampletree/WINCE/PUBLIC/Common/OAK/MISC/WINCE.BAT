@echo off
rem Sets up the build environment of one project of the sample build tree:
rem     WINCE.BAT cputype cpu CE project platform
rem The root of the tree comes from _WINCEROOT. The project's own batch file,
rem PUBLIC\project\project.BAT, runs last when there is one.
if not defined _WINCEROOT goto noroot
if "%5"=="" goto usage
if not "%6"=="" goto usage
if /i not "%3"=="CE" goto usage
rem The root may end in a backslash, as a bare drive root (W:\) does: the two folders below it
rem are named as the interpreter names them once it stands in them, so that every path made
rem from them has one backslash between its names.
pushd "%_WINCEROOT%\PUBLIC" 2>nul || goto badroot
set _PUBLICROOT=%CD%
popd
pushd "%_WINCEROOT%\PLATFORM" 2>nul || goto badroot
set _PLATFORMROOT=%CD%
popd
if not exist "%_PUBLICROOT%\COMMON\OAK\TARGET\%1" goto badcputype
if not exist "%_PUBLICROOT%\COMMON\SDK\LIB\%1\%2" goto badcpu
if not exist "%_PUBLICROOT%\%4" goto badproject
if not exist "%_PLATFORMROOT%\%5" goto badplatform

set _TGTCPUTYPE=%1
set _TGTCPU=%2
set _TGTOS=%3
set _TGTPROJ=%4
set _TGTPLAT=%5
set _PROJECTROOT=%_PUBLICROOT%\%4
set _PROJECTOAKROOT=%_PUBLICROOT%\%4\OAK
set _FLATRELEASEDIR=%_PUBLICROOT%\%4\RELEASE
set PATH=%_PUBLICROOT%\COMMON\OAK\MISC;%_PUBLICROOT%\COMMON\OAK\BIN\I386;%PATH%

if exist "%_PROJECTROOT%\%_TGTPROJ%.BAT" call "%_PROJECTROOT%\%_TGTPROJ%.BAT"
goto :EOF

:usage
echo WINCE: usage: WINCE.BAT cputype cpu CE project platform 1>&2
exit /b 1
:noroot
echo WINCE: _WINCEROOT is not set 1>&2
exit /b 1
:badroot
echo WINCE: _WINCEROOT "%_WINCEROOT%" holds no PUBLIC and PLATFORM folders 1>&2
exit /b 1
:badcputype
echo WINCE: unknown CPU type %1 1>&2
exit /b 1
:badcpu
echo WINCE: unknown CPU %2 for %1 1>&2
exit /b 1
:badproject
echo WINCE: no project %4 in %_PUBLICROOT% 1>&2
exit /b 1
:badplatform
echo WINCE: no platform %5 in %_PLATFORMROOT% 1>&2
exit /b 1

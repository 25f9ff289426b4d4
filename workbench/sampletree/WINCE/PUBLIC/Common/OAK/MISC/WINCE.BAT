@echo off
rem Sets up the build environment of one project of the sample build tree:
rem     WINCE.BAT cputype cpu CE project platform
rem The root of the tree comes from _WINCEROOT. The project's own batch file,
rem PUBLIC\project\project.BAT, runs last when there is one.
if not defined _WINCEROOT goto noroot
if "%5"=="" goto usage
if not "%6"=="" goto usage
if /i not "%3"=="CE" goto usage
if not exist "%_WINCEROOT%\PUBLIC\COMMON\OAK\TARGET\%1" goto badcputype
if not exist "%_WINCEROOT%\PUBLIC\COMMON\SDK\LIB\%1\%2" goto badcpu
if not exist "%_WINCEROOT%\PUBLIC\%4" goto badproject
if not exist "%_WINCEROOT%\PLATFORM\%5" goto badplatform

set _TGTCPUTYPE=%1
set _TGTCPU=%2
set _TGTOS=%3
set _TGTPROJ=%4
set _TGTPLAT=%5
set _PUBLICROOT=%_WINCEROOT%\PUBLIC
set _PROJECTROOT=%_WINCEROOT%\PUBLIC\%4
set _PROJECTOAKROOT=%_WINCEROOT%\PUBLIC\%4\OAK
set _PLATFORMROOT=%_WINCEROOT%\PLATFORM
set _FLATRELEASEDIR=%_WINCEROOT%\PUBLIC\%4\RELEASE
set PATH=%_WINCEROOT%\PUBLIC\COMMON\OAK\MISC;%_WINCEROOT%\PUBLIC\COMMON\OAK\BIN\I386;%PATH%

if exist "%_PROJECTROOT%\%_TGTPROJ%.BAT" call "%_PROJECTROOT%\%_TGTPROJ%.BAT"
goto :EOF

:usage
echo WINCE: usage: WINCE.BAT cputype cpu CE project platform 1>&2
exit /b 1
:noroot
echo WINCE: _WINCEROOT is not set 1>&2
exit /b 1
:badcputype
echo WINCE: unknown CPU type %1 1>&2
exit /b 1
:badcpu
echo WINCE: unknown CPU %2 for %1 1>&2
exit /b 1
:badproject
echo WINCE: no project %4 in %_WINCEROOT%\PUBLIC 1>&2
exit /b 1
:badplatform
echo WINCE: no platform %5 in %_WINCEROOT%\PLATFORM 1>&2
exit /b 1

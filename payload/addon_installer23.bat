@echo Off
setlocal
echo ******************************************************
echo *                                                    *
echo *             AddOn Installer for NHL09              *
echo *                                                    *
echo ******************************************************
echo *                                                    *
echo *		    MORVU ROSTER 2022-2023       	    *
echo *                                                    *
echo ******************************************************
echo.
rem Work in the folder this script lies in, the game folder, wherever the game is
rem installed; "Run as administrator" starts a script in the system folder.
cd /d "%~dp0"
rem What ImpBIG printed, and which loose files went in. A loose file is removed only
rem when its import reported success and the rebuilt archive lists it.
set "LOG=%TEMP%\addon_installer23.log"
set "DONE=%TEMP%\addon_installer23.done"
if not defined TEMP set "LOG=addon_installer23.log"
if not defined TEMP set "DONE=addon_installer23.done"
if exist "%DONE%" del "%DONE%"

:JERSEYS
if not exist letters*.fsh if not exist num*.fsh if not exist uni*.fsh goto PREVIEW-JERSEYS
set ARCHIVE=gamedata\jerseys.viv
for /f "delims=." %%a in ('dir /b letters_?????.fsh') do call :IMPORT "%%a.fsh"
for /f "delims=." %%a in ('dir /b num?????.fsh') do call :IMPORT "%%a.fsh"
for /f "delims=." %%a in ('dir /b uni?????.fsh') do call :IMPORT "%%a.fsh"
impbig /r gamedata\jerseys.viv
genbhnhl gamedata\jerseys.viv
impbig /i preload\czone.viv jerseys.bh gamedata\jerseys.bh /c
impbig /i preload\gmisc.viv jerseys.bh gamedata\jerseys.bh /c
impbig /r preload\czone.viv
impbig /r preload\gmisc.viv
call :REMOVE-IMPORTED

:PREVIEW-JERSEYS
if not exist JERS*.big goto ICES
set ARCHIVE=fe\jerapt.viv
for /f "delims=." %%a in ('dir /b JERS_??????.big') do call :IMPORT "%%a.big"
impbig /r fe\jerapt.viv
genbhnhl fe\jerapt.viv
impbig /i preload\fapt.viv jerapt.bh fe\jerapt.bh /c
impbig /r preload\fapt.viv
call :REMOVE-IMPORTED

:ICES
if not exist ICE*.fsh if not exist crowd*.fsh if not exist puck*.fsh goto GOALIES
set ARCHIVE=gamedata\IceTxtrs.big
for /f "delims=." %%a in ('dir /b ICE_???.fsh') do call :IMPORT "%%a.fsh"
for /f "delims=." %%a in ('dir /b crowd???.fsh') do call :IMPORT "%%a.fsh"
for /f "delims=." %%a in ('dir /b puck_???.fsh') do call :IMPORT "%%a.fsh"
impbig /r gamedata\IceTxtrs.big
genbhnhl gamedata\IceTxtrs.big
impbig /i preload\gmisc.viv IceTxtrs.bh gamedata\IceTxtrs.bh /c
impbig /r preload\gmisc.viv
call :REMOVE-IMPORTED

:GOALIES
if not exist goalies*.fsh goto LOGOS
set ARCHIVE=gamedata\goalies.viv
for /f "delims=." %%a in ('dir /b goalies_helm_?????.fsh') do call :IMPORT "%%a.fsh"
for /f "delims=." %%a in ('dir /b goalies_pads_?????.fsh') do call :IMPORT "%%a.fsh"
for /f "delims=." %%a in ('dir /b goalies_stick_?????.fsh') do call :IMPORT "%%a.fsh"
impbig /r gamedata\goalies.viv
genbhnhl gamedata\goalies.viv
genbhnhl preload\czonegoalies.viv
impbig /i preload\czone.viv goalies.bh gamedata\goalies.bh
impbig /i preload\czone.viv czonegoalies.bh preload\czonegoalies.bh /c
impbig /i preload\gmisc.viv goalies.bh gamedata\goalies.bh /c
impbig /r preload\czone.viv
impbig /r preload\gmisc.viv
call :REMOVE-IMPORTED

:LOGOS
if not exist LOGO_*.big goto FACEPACKS
set ARCHIVE=fe\tlogoapt.viv
for /f "delims=." %%a in ('dir /b LOGO_LRG_??????.big') do call :IMPORT "%%a.big"
for /f "delims=." %%a in ('dir /b LOGO_MED_??????.big') do call :IMPORT "%%a.big"
impbig /r fe\tlogoapt.viv
genbhnhl fe\tlogoapt.viv
impbig /i preload\gmisc.viv tlogoapt.bh fe\tlogoapt.bh /c
impbig /i preload\fapt.viv tlogoapt.bh fe\tlogoapt.bh /c
impbig /r preload\gmisc.viv
impbig /r preload\fapt.viv
call :REMOVE-IMPORTED

:FACEPACKS
if not exist *.big goto CYBERFACES
set ARCHIVE=fe\portapt.viv
for /f "delims=." %%a in ('dir /b ?????.big') do call :IMPORT "%%a.big"
impbig /r fe\portapt.viv
genbhnhl fe\portapt.viv
impbig /i preload\gmisc.viv portapt.bh fe\portapt.bh /c
impbig /i preload\fapt.viv portapt.bh fe\portapt.bh /c
impbig /r preload\gmisc.viv
impbig /r preload\fapt.viv
call :REMOVE-IMPORTED

:CYBERFACES
if not exist face*.* goto ROSTER
set ARCHIVE=gamedata\faces.viv
for /f "delims=." %%a in ('dir /b FACE?????.fsh') do call :IMPORT "%%a.fsh"
for /f "delims=." %%a in ('dir /b FACE?????.ebo') do call :IMPORT "%%a.ebo"
impbig /r gamedata\faces.viv
genbhnhl gamedata\faces.viv
impbig /i preload\czone.viv faces.bh gamedata\faces.bh /c
impbig /i preload\gmisc.viv faces.bh gamedata\faces.bh /c
impbig /r preload\czone.viv
impbig /r preload\gmisc.viv
call :REMOVE-IMPORTED

:ROSTER
if not exist db.viv if not exist exhibition.* if not exist local.viv goto PLAYERS
set Pfad=
for /f "tokens=1,2*" %%a in ('reg query "HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders" /v Personal') do if /i "%%a"=="Personal" set "Pfad=%%c"
if not defined Pfad echo The documents folder is unknown: the roster saves stay in the game folder.
rem The game makes this folder on its first start; copying into a missing one would
rem make a file of that name.
if defined Pfad if not exist "%Pfad%\NHL09\" md "%Pfad%\NHL09"
if defined Pfad call :COPY exhibition.exh "%Pfad%\NHL09\exhibition.exh"
if defined Pfad call :COPY exhibition.exha.tdb "%Pfad%\NHL09\exhibition.exha.tdb"
call :COPY db.viv db\db.viv
call :COPY local.viv fe\local.viv
genbhnhl db\db.viv
genbhnhl fe\local.viv
impbig /i preload\fapt.viv db.bh db\db.bh /c
impbig /i preload\fmisc.viv local.bh fe\local.bh /c
impbig /r preload\fapt.viv
impbig /r preload\fmisc.viv
if exist "%DONE%" for /f "usebackq delims=" %%f in ("%DONE%") do del "%%f"
if exist "%DONE%" del "%DONE%"

:PLAYERS
if not exist sticks.fsh if not exist skates.fsh goto EXIT
set ARCHIVE=gamedata\players.viv
call :IMPORT sticks.fsh
call :IMPORT skates.fsh
impbig /r gamedata\players.viv
genbhnhl gamedata\players.viv
impbig /i preload\czone.viv players.bh gamedata\players.bh /c
impbig /i preload\gmisc.viv players.bh gamedata\players.bh /c
impbig /r preload\czone.viv
impbig /r preload\gmisc.viv
call :REMOVE-IMPORTED

:EXIT
if exist "%LOG%" del "%LOG%"
set KEPT=
for %%f in (letters*.fsh num*.fsh uni*.fsh ICE*.fsh crowd*.fsh puck*.fsh goalies*.fsh sticks.fsh skates.fsh *.big db.viv exhibition.* local.viv) do call :KEPT "%%f"
for %%f in (face*.*) do if /i not "%%~xf"==".big" call :KEPT "%%f"
if defined KEPT echo See the messages above for the reason.
if defined KEPT pause
exit

rem Imports the loose file %1 into %ARCHIVE%, packed, under its own name, and notes
rem it when ImpBIG reported success and no error in its log.
:IMPORT
impbig /i %ARCHIVE% %1 %1 /c > "%LOG%"
type "%LOG%"
set OK=
for /f "usebackq tokens=1" %%e in ("%LOG%") do if "%%e"=="Successfully" set OK=1
for /f "usebackq tokens=1" %%e in ("%LOG%") do if "%%e"=="error:" set OK=
for /f "usebackq tokens=1" %%e in ("%LOG%") do if "%%e"=="critical:" set OK=
if defined OK >>"%DONE%" echo %~1
goto :eof

rem Removes the noted loose files that the rebuilt %ARCHIVE% lists.
:REMOVE-IMPORTED
if not exist "%DONE%" goto :eof
impbig /l %ARCHIVE% > "%LOG%"
for /f "usebackq delims=" %%f in ("%DONE%") do call :REMOVE "%%f"
del "%DONE%"
goto :eof

:REMOVE
set FOUND=
for /f "usebackq tokens=1" %%e in ("%LOG%") do if /i "%%e"=="%~1" set FOUND=1
if defined FOUND del %1
goto :eof

rem Copies the loose file %1 to %2 and notes it when the copy has its size.
:COPY
if not exist %1 goto :eof
copy /y %1 %2
if errorlevel 1 goto :eof
set SIZE1=
set SIZE2=
for %%s in (%1) do set SIZE1=%%~zs
for %%s in (%2) do set SIZE2=%%~zs
if "%SIZE1%"=="%SIZE2%" >>"%DONE%" echo %~1
goto :eof

:KEPT
if not exist %1 goto :eof
if not defined KEPT echo.
if not defined KEPT echo These files were not installed and stay in the game folder:
set KEPT=1
echo   %~1
goto :eof
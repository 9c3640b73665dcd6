@echo off
rem Runs every Windows-side test program of Tollimer on this machine and
rem writes tollimer-test-report.txt beside this file (see README-tests.txt).
rem Options go to the runner: --time-limit SECONDS for each test program.
setlocal
cd /d "%~dp0"
"tests\bundle\test_runner.exe" %*
set result=%errorlevel%
echo.
rem A double-click opened this window: it stays until a key is pressed.
if "%TOLLIMER_NO_PAUSE%"=="" pause
exit /b %result%

genbhnhl gamedata\players.viv

genbhnhl gamedata\faces.viv

genbhnhl gamedata\IceTxtrs.big

genbhnhl gamedata\goalies.viv

genbhnhl gamedata\jerseys.viv

genbhnhl gamedata\fans.viv

genbhnhl gamedata\nis.viv

genbhnhl fe\tlogoapt.viv

genbhnhl fe\imageapt.viv

genbhnhl fe\portapt.viv

genbhnhl fe\gameapt.viv

genbhnhl fe\cafeapt.viv

genbhnhl fe\comapt.viv

genbhnhl fe\jerapt.viv

genbhnhl fe\pnapt.viv

genbhnhl fe\seasapt.viv

genbhnhl fe\local.viv

genbhnhl fe\loadscr.viv

genbhnhl fe\cz.viv

genbhnhl fe\czj.viv

genbhnhl db\db.viv

impbig /i preload\faudio.viv audpbpe.idx audio/speech/audpbpe.idx /c

impbig /i preload\gaudio.viv audpbpe.idx audio/speech/audpbpe.idx /c

impbig /i preload\gaudiofa.viv audpbpe.idx audio/speech/audpbpe.idx /c

impbig /i preload\faudio.viv audrinke.idx audio/speech/audrinke.idx /c

impbig /i preload\gaudio.viv audrinke.idx audio/speech/audrinke.idx /c

impbig /i preload\gaudiofa.viv audrinke.idx audio/speech/audrinke.idx /c

impbig /i preload\czone.viv jerseys.bh gamedata\jerseys.bh /c

impbig /i preload\czone.viv goalies.bh gamedata\goalies.bh

impbig /i preload\czone.viv players.bh gamedata\players.bh /c

impbig /i preload\czone.viv faces.bh gamedata\faces.bh /c

impbig /i preload\czone.viv cz.bh fe\cz.bh /c

impbig /i preload\czone.viv czj.bh fe\czj.bh

impbig /i preload\gmisc.viv players.bh gamedata\players.bh /c

impbig /i preload\gmisc.viv faces.bh gamedata\faces.bh /c

impbig /i preload\gmisc.viv fans.bh gamedata\fans.bh /c

impbig /i preload\gmisc.viv IceTxtrs.bh gamedata\IceTxtrs.bh /c

impbig /i preload\gmisc.viv goalies.bh gamedata\goalies.bh /c

impbig /i preload\gmisc.viv jerseys.bh gamedata\jerseys.bh /c

impbig /i preload\gmisc.viv nis.bh gamedata\nis.bh /c

impbig /i preload\gmisc.viv tlogoapt.bh fe\tlogoapt.bh /c

impbig /i preload\gmisc.viv imageapt.bh fe\imageapt.bh /c

impbig /i preload\gmisc.viv portapt.bh fe\portapt.bh /c

impbig /i preload\gmisc.viv gameapt.bh fe\gameapt.bh /c

impbig /i preload\gmisc.viv cafeapt.bh fe\cafeapt.bh /c

impbig /i preload\fapt.viv imageapt.bh fe\imageapt.bh /c

impbig /i preload\fapt.viv tlogoapt.bh fe\tlogoapt.bh /c

impbig /i preload\fapt.viv portapt.bh fe\portapt.bh /c

impbig /i preload\fapt.viv cafeapt.bh fe\cafeapt.bh /c

impbig /i preload\fapt.viv comapt.bh fe\comapt.bh /c

impbig /i preload\fapt.viv jerapt.bh fe\jerapt.bh /c

impbig /i preload\fapt.viv pnapt.bh fe\pnapt.bh /c

impbig /i preload\fapt.viv seasapt.bh fe\seasapt.bh /c

impbig /i preload\fapt.viv db.bh db\db.bh /c

impbig /i preload\fmisc.viv local.bh fe\local.bh /c

impbig /i preload\gloadscr.viv loadscr.bh fe\loadscr.bh /c

impbig /i preload\gaudio.viv streams.dat audio/streams/streams.dat /c

impbig /i preload\gaudio.viv sfx.abk audio/sfx/RAM/sfx.abk /c

impbig /i preload\faudio.viv streams.dat audio/streams/streams.dat /c

impbig /i preload\gaudiofa.viv streams.dat audio/streams/streams.dat /c

impbig /r preload\czone.viv

impbig /r preload\gmisc.viv

impbig /r preload\fapt.viv

impbig /r preload\fmisc.viv

impbig /r preload\gloadscr.viv

impbig /r preload\faudio.viv

impbig /r preload\gaudio.viv

impbig /r preload\gaudiofa.viv

@echo off
echo.      
echo MORVU ROSTER 2022-2023 
echo. 

pause
// The code points of the commands, objects, reply messages and parameters that the layer uses.
#pragma once

#include <cstdint>

namespace zn8::drda {

enum CodePoint : uint16_t {
  // Commands.
  EXCSAT = 0x1041,
  ACCSEC = 0x106D,
  SECCHK = 0x106E,
  BGNATMCHN = 0x1803,
  ENDATMCHN = 0x1804,
  ACCRDB = 0x2001,
  INTRDBRQS = 0x2003,
  CLSQRY = 0x2005,
  CNTQRY = 0x2006,
  DSCSQLSTT = 0x2008,
  EXCSQLIMM = 0x200A,
  EXCSQLSTT = 0x200B,
  OPNQRY = 0x200C,
  PRPSQLSTT = 0x200D,
  RDBCMM = 0x200E,
  RDBRLLBCK = 0x200F,
  EXCSQLSET = 0x2014,
  SYNCCTL = 0x1055,
  GETNXTCHK = 0x1C05,  // the next piece of a value that the server keeps by reference
  FREPRVREF = 0x1C06,  // frees such a reference

  // Objects.
  FDODSC = 0x0010,
  TYPDEFNAM = 0x002F,
  TYPDEFOVR = 0x0035,
  EXCSATRD = 0x1443,
  EXTDTA = 0x146C,
  FDODTA = 0x147A,
  ACCSECRD = 0x14AC,
  SQLCARD = 0x2408,
  SQLCINRD = 0x240B,
  SQLRSLRD = 0x240E,
  SQLDARD = 0x2411,
  SQLDTA = 0x2412,
  SQLDTARD = 0x2413,
  SQLSTT = 0x2414,
  OUTOVR = 0x2415,
  QRYDSC = 0x241A,
  QRYDTA = 0x241B,
  SQLATTR = 0x2450,
  SYNCCRD = 0x1248,

  // Reply messages.
  MGRLVLRM = 0x1210,
  SECCHKRM = 0x1219,
  CMDATHRM = 0x121C,
  AGNPRMRM = 0x1232,
  RSCLMTRM = 0x1233,
  PRCCNVRM = 0x1245,
  SYNTAXRM = 0x124C,
  CMDNSPRM = 0x1250,
  PRMNSPRM = 0x1251,
  VALNSPRM = 0x1252,
  OBJNSPRM = 0x1253,
  CMDCHKRM = 0x1254,
  ACCRDBRM = 0x2201,
  QRYNOPRM = 0x2202,
  RDBNACRM = 0x2204,
  OPNQRYRM = 0x2205,
  DSCINVRM = 0x220A,
  ENDQRYRM = 0x220B,
  ENDUOWRM = 0x220C,
  ABNUOWRM = 0x220D,
  DTAMCHRM = 0x220E,
  QRYPOPRM = 0x220F,
  RDBNFNRM = 0x2211,
  OPNQFLRM = 0x2212,
  SQLERRRM = 0x2213,
  RDBUPDRM = 0x2218,
  RSLSETRM = 0x2219,
  RDBAFLRM = 0x221A,
  CMDVLTRM = 0x221D,
  RDBATHRM = 0x22CB,

  // Managers.
  AGENT = 0x1403,
  SECMGR = 0x1440,
  CMNTCPIP = 0x1474,
  UNICODEMGR = 0x1C08,
  XAMGR = 0x1C01,
  SQLAM = 0x2407,
  RDB = 0x240F,

  // Parameters.
  PRDID = 0x112E,
  SRVCLSNM = 0x1147,
  SVRCOD = 0x1149,
  SRVRLSLV = 0x115A,
  EXTNAM = 0x115E,
  SRVNAM = 0x116D,
  IPADDR = 0x11E8,       // 4 or 16 bytes
  TCPPORTHOST = 0x11E9,  // a port, in 2 bytes
  SRVPRTY = 0x243F,      // a server's priority in the list, higher first
  SRVLST = 0x244E,       // the alternates of the database, in ACCRDBRM
  SRVLSTCNT = 0x244F,
  CCSIDSBC = 0x119C,
  CCSIDDBC = 0x119D,
  CCSIDMBC = 0x119E,
  USRID = 0x11A0,
  PASSWORD = 0x11A1,
  SECMEC = 0x11A2,
  SECCHKCD = 0x11A4,
  SECTKN = 0x11DC,
  NEWPASSWORD = 0x11DE,
  MGRLVLLS = 0x1404,
  ENCALG = 0x1909,
  ENCKEYLEN = 0x190A,
  CCSIDXML = 0x1913,
  QRYPRCTYP = 0x2102,
  RDBINTTKN = 0x2103,
  RDBACCCL = 0x210F,
  RDBNAM = 0x2110,
  OUTEXP = 0x2111,
  PKGNAMCSN = 0x2113,
  QRYBLKSZ = 0x2114,
  UOWDSP = 0x2115,
  RTNSQLDA = 0x2116,
  RDBALWUPD = 0x211A,
  SQLCSRHLD = 0x211F,
  CRRTKN = 0x2135,
  RDBTRUST =
      0x2190,  // in ACCRDB: trust the connection, if its context allows; in ACCRDBRM: it does
  PRCNAM = 0x2138,
  PKGSNLST = 0x2139,
  NBRROW = 0x213A,
  MAXRSLCNT = 0x2140,
  MAXBLKEXT = 0x2141,
  RSLSETFLG = 0x2142,
  TYPSQLDA = 0x2146,
  OUTOVROPT = 0x2147,  // in an open: the first continuation may override the LOB columns' types
  RTNEXTDTA = 0x2148,
  QRYATTSCR = 0x2149,
  DYNDTAFMT = 0x214B,  // the server may keep a large LOB value and send a reference to it
  GETNXTREF = 0x214E,
  GETNXTLEN = 0x214F,
  QRYROWNBR = 0x213D,
  QRYATTUPD = 0x2150,
  QRYSCRORN = 0x2152,
  QRYROWSNS = 0x2153,
  QRYBLKRST = 0x2154,
  QRYRTNDTA = 0x2155,
  QRYROWSET = 0x2156,
  QRYATTSNS = 0x2157,
  QRYATTSET = 0x215A,  // in an open's reply: the cursor stands on its rowset, not on its last row
  QRYINSID = 0x215B,
  QRYCLSIMP = 0x215D,
  QRYCLSRLS = 0x215E,
  DIAGLVL = 0x2160,
  LMTBLKPRC = 0x2417,
  SYNCTYPE = 0x1187,
  XID = 0x1801,
  XAFLAGS = 0x1903,
  XARETVAL = 0x1904,
  PRPHRCLST = 0x1905,
  XIDCNT = 0x1906,
  TIMEOUT = 0x1907,
  MONITOR = 0x1900,
  MONITORRD = 0x1C00,
  ELAPSEDTIME = 0x1C02,  // ETIME, which errno.h takes
  SRVSTTID = 0x1C03,     // the server's identifier of a statement
};

inline constexpr uint8_t wireTrue = 0xF1;
inline constexpr uint8_t wireFalse = 0xF0;
inline constexpr uint8_t nullIndicator = 0xFF;

}  // namespace zn8::drda

-- Seed of the shared settings database "SharedSettings.bfs". A new settings database starts
-- as a copy of it; an older one is brought up to its tables and columns. Every settings table
-- has an integer primary key (the merge matches rows by it). Enciphered columns stay empty.
PRAGMA page_size = 4096;
BEGIN TRANSACTION;

CREATE TABLE TGlobalSettings (
    IDGlobal INTEGER PRIMARY KEY,
    GlobalName TEXT,
    GlobalValue TEXT,
    GlobalEncrypt INTEGER DEFAULT 0,
    GlobalFormat INTEGER DEFAULT 2
);
INSERT INTO TGlobalSettings (IDGlobal, GlobalName, GlobalValue, GlobalEncrypt, GlobalFormat)
    VALUES (1, 'DataBaseVersion', '1.0.10', 0, 2);

CREATE TABLE TApplications (
    IDApp INTEGER PRIMARY KEY,
    AppName TEXT,
    AppVersion TEXT,
    UsesCommonEditor INTEGER DEFAULT 1,
    UsesCommonServers INTEGER DEFAULT 1,
    UsesCommonProxies INTEGER DEFAULT 1,
    UsesCommonTemplates INTEGER DEFAULT 1
);

-- Columns stored enciphered: every password column.
CREATE TABLE TEncryptedTables (
    IDEncTable INTEGER PRIMARY KEY,
    TableName TEXT
);
CREATE TABLE TEncryptedFields (
    IDEncField INTEGER PRIMARY KEY,
    IDTable INTEGER,
    FieldName TEXT
);
INSERT INTO TEncryptedTables (IDEncTable, TableName) VALUES (1, 'TServers');
INSERT INTO TEncryptedTables (IDEncTable, TableName) VALUES (2, 'TProxies');
INSERT INTO TEncryptedFields (IDEncField, IDTable, FieldName) VALUES (1, 1, 'ServerPass');
INSERT INTO TEncryptedFields (IDEncField, IDTable, FieldName) VALUES (2, 2, 'ProxyPass');

CREATE TABLE tWindows (
    IDWin INTEGER PRIMARY KEY,
    IDApp INTEGER,
    wxID INTEGER,
    topPos INTEGER DEFAULT 0,
    leftPos INTEGER DEFAULT 0,
    width INTEGER DEFAULT 0,
    height INTEGER DEFAULT 0
);

CREATE TABLE TExtraSettings (
    IDExtraSettings INTEGER PRIMARY KEY,
    IDApp INTEGER,
    ESName TEXT,
    ESValue TEXT,
    ESFormat INTEGER DEFAULT 0
);

CREATE TABLE TRecentProjects (
    IDProject INTEGER PRIMARY KEY,
    IDApp INTEGER,
    ProjectName TEXT,
    ProjectPath TEXT
);

CREATE TABLE TServers (
    IDServer INTEGER PRIMARY KEY,
    IDApp INTEGER,
    ServerName TEXT,
    Url TEXT,
    ServerUser TEXT,
    ServerPass TEXT,
    Protocol INTEGER DEFAULT 0,
    localDir TEXT,
    remoteDir TEXT,
    port INTEGER DEFAULT 21,
    connections INTEGER DEFAULT 1,
    comment TEXT,
    IDProxy INTEGER DEFAULT -1,
    PassiveMode INTEGER DEFAULT 0,
    ModDateSet INTEGER DEFAULT 0,
    ModDateGet INTEGER DEFAULT 0,
    CurlSwitches INTEGER DEFAULT 0
);

-- Tables of the shared editor and transfer records.
CREATE TABLE TEditorConfig (
    IDEditorConfig INTEGER PRIMARY KEY,
    IDEditorCommon INTEGER,
    IDApp INTEGER,
    ECName TEXT,
    ECValue TEXT,
    ECFormat INTEGER DEFAULT 0
);

CREATE TABLE TEditorTypes (
    TypeIndex INTEGER PRIMARY KEY,
    IDApp INTEGER DEFAULT -1,
    TypeName TEXT,
    Foreground INTEGER DEFAULT 0,
    Background INTEGER DEFAULT 0,
    Fontname TEXT,
    Fontsize INTEGER DEFAULT 10,
    FontStyle INTEGER DEFAULT 0,
    LetterCase INTEGER DEFAULT 0,
    IDLang INTEGER DEFAULT -1
);

CREATE TABLE TEditorExtraSetts (
    IDEditorExtraSett INTEGER PRIMARY KEY,
    IDLang INTEGER,
    SettName TEXT,
    DisplayName TEXT,
    Foreground INTEGER DEFAULT 0,
    Background INTEGER DEFAULT 0,
    Fontname TEXT,
    Fontsize INTEGER DEFAULT 10,
    Fontstyle INTEGER DEFAULT 0
);

CREATE TABLE TEditorLangs (
    IDLang INTEGER PRIMARY KEY,
    LangName TEXT,
    Lexer INTEGER DEFAULT 0,
    FilePattern TEXT,
    Folds INTEGER DEFAULT 0,
    StyleBits INTEGER DEFAULT 0,
    DisplayPos INTEGER DEFAULT -1,
    ShortName TEXT
);

CREATE TABLE TEditorStyles (
    IDEditorStyle INTEGER PRIMARY KEY,
    IDLang INTEGER,
    StyleIndex INTEGER,
    IDType INTEGER,
    Words INTEGER DEFAULT 0,
    Description TEXT
);

CREATE TABLE THelpers (
    IDHelper INTEGER PRIMARY KEY,
    IDLang INTEGER,
    Identifier INTEGER,
    Label TEXT,
    Description TEXT
);

CREATE TABLE TEditorKeywords (
    IDKey INTEGER PRIMARY KEY,
    IDLang INTEGER,
    KeyIndex INTEGER
);

CREATE TABLE TEditorKeywordsValues (
    IDKeywordValue INTEGER PRIMARY KEY,
    IDKey INTEGER,
    Value TEXT
);

CREATE TABLE TEditorAutoKeywords (
    IDAutoKey INTEGER PRIMARY KEY,
    IDLang INTEGER,
    AutoKeyValue TEXT,
    SelfClosed INTEGER DEFAULT 0
);

CREATE TABLE TEditorAutoParameters (
    IDAutoParam INTEGER PRIMARY KEY,
    IDLang INTEGER,
    IDAutoKey INTEGER,
    Value TEXT
);

CREATE TABLE TEditorAutoValues (
    IDAutoValue INTEGER PRIMARY KEY,
    IDLang INTEGER,
    IDAutoKey INTEGER,
    IDParam INTEGER,
    Value TEXT
);

CREATE TABLE TSnippets (
    IDSnippet INTEGER PRIMARY KEY,
    IDLang INTEGER,
    Label TEXT,
    Description TEXT,
    Value TEXT
);

CREATE TABLE TUserSnippets (
    IDSnippet INTEGER PRIMARY KEY,
    IDLang INTEGER,
    Label TEXT,
    Description TEXT,
    Value TEXT,
    CursorPos INTEGER DEFAULT 0
);

CREATE TABLE TTemplates (
    IDTemplate INTEGER PRIMARY KEY,
    IDAPP INTEGER,
    TemplateName TEXT,
    Description TEXT,
    Code TEXT,
    CodeType INTEGER DEFAULT 2
);

CREATE TABLE TLocalFavorites (
    IDLocalFavorite INTEGER PRIMARY KEY,
    IDApp INTEGER,
    Url TEXT,
    SO INTEGER DEFAULT 0,
    NickName TEXT
);

CREATE TABLE TRemoteFavorites (
    IDRemoteFavorite INTEGER PRIMARY KEY,
    IDApp INTEGER,
    IDServer INTEGER DEFAULT -1,
    RemoteFolder TEXT,
    NickName TEXT
);

CREATE TABLE THybridFavorites (
    IDHybridFavorite INTEGER PRIMARY KEY,
    IDApp INTEGER,
    IDLocalFavorite INTEGER DEFAULT -1,
    IDRemoteFavorite INTEGER DEFAULT -1,
    NickName TEXT
);

CREATE TABLE TProxies (
    IDProxy INTEGER PRIMARY KEY,
    IDApp INTEGER,
    ProxyName TEXT,
    ProxyUrl TEXT,
    ProxyUser TEXT,
    ProxyPass TEXT,
    ProxyPort INTEGER DEFAULT 0
);

CREATE TABLE TRecentFiles (
    IDRecent INTEGER PRIMARY KEY,
    IDApp INTEGER,
    IsRemote INTEGER DEFAULT -1,
    ToShow TEXT,
    ToOpen TEXT
);

CREATE TABLE TConfirmations (
    IDConfirmation INTEGER PRIMARY KEY,
    IDApp INTEGER,
    Target TEXT,
    Type INTEGER DEFAULT 0
);

COMMIT;

{ SPDX-License-Identifier: GPL-3.0-or-later }
{ A log file reader of the classic kind, the peer of our load in bench/peers.sh: it reads the
  stream with the TReader of Free Pascal's standard classes, value by value, into one growing
  array per field (numbers as Double, texts as strings), and prints the rows it read. }
program tlgread;

{$mode objfpc}{$H+}

uses
  Classes, SysUtils;

type
  TKind = (kInteger, kBoolean, kFloat, kText);

var
  Stream: TFileStream;
  Reader: TReader;
  Version, FieldCount, Field, Count, Capacity, I: Integer;
  Kinds: array of TKind;
  Numbers: array of array of Double;
  Texts: array of array of string;
  TypeName: string;

function KindOf(const Name: string): TKind;
begin
  if (Name = 'Integer') or (Name = 'SmallInt') or (Name = 'Word') or (Name = 'AutoInc') then
    Result := kInteger
  else if Name = 'Boolean' then
    Result := kBoolean
  else if (Name = 'Float') or (Name = 'Currency') or (Name = 'BCD') or (Name = 'Date') or
    (Name = 'Time') or (Name = 'DateTime') or (Name = 'LargeInt') then
    Result := kFloat
  else
    Result := kText;
end;

{ One value; Row < 0 reads it past (an older version of a row). }
procedure ReadField(Field, Row: Integer);
var
  Value: Double;
  Text: string;
begin
  if (Version >= 249) and Reader.ReadBoolean then
  begin
    if Row >= 0 then
      Numbers[Field][Row] := 0;
    Exit;
  end;
  Value := 0;
  case Kinds[Field] of
    kInteger: Value := Reader.ReadInteger;
    kBoolean: Value := Ord(Reader.ReadBoolean);
    kFloat: Value := Reader.ReadFloat;
    kText:
      begin
        Text := Reader.ReadString;
        if Row >= 0 then
          Texts[Field][Row] := Text;
      end;
  end;
  if Row >= 0 then
    Numbers[Field][Row] := Value;
end;

begin
  Stream := TFileStream.Create(ParamStr(1), fmOpenRead or fmShareDenyWrite);
  Reader := TReader.Create(Stream, 65536);
  try
    Reader.ReadSignature;
    if Reader.NextValue = vaList then
      Version := 100
    else
      Version := Reader.ReadInteger;
    Reader.ReadListBegin;
    FieldCount := 0;
    while not Reader.EndOfList do
    begin
      Reader.ReadString; { name }
      TypeName := Reader.ReadString;
      Reader.ReadInteger; { size }
      Reader.ReadString; { display name }
      Reader.ReadString; { edit mask }
      Reader.ReadInteger; { display width }
      Reader.ReadBoolean; { required }
      Reader.ReadBoolean; { read-only }
      if Version >= 250 then
        Reader.ReadString; { kind }
      if Version >= 251 then
        Reader.ReadString; { default expression }
      SetLength(Kinds, FieldCount + 1);
      Kinds[FieldCount] := KindOf(TypeName);
      Inc(FieldCount);
    end;
    Reader.ReadListEnd;
    if Version >= 200 then
    begin
      Reader.ReadListBegin;
      while not Reader.EndOfList do
      begin
        for I := 1 to 3 do
          Reader.ReadString;
        for I := 1 to 4 do
          Reader.ReadBoolean;
      end;
      Reader.ReadListEnd;
    end;
    SetLength(Numbers, FieldCount);
    SetLength(Texts, FieldCount);
    Count := 0;
    Capacity := 0;
    Reader.ReadListBegin;
    while not Reader.EndOfList do
    begin
      if Count = Capacity then
      begin
        Capacity := Capacity * 2 + 1024;
        for Field := 0 to FieldCount - 1 do
        begin
          SetLength(Numbers[Field], Capacity);
          if Kinds[Field] = kText then
            SetLength(Texts[Field], Capacity);
        end;
      end;
      if Version >= 230 then
      begin
        Reader.ReadListBegin;
        Reader.ReadInteger; { change status }
      end;
      for Field := 0 to FieldCount - 1 do
        ReadField(Field, Count);
      if Version >= 230 then
      begin
        while not Reader.EndOfList do
        begin
          Reader.ReadInteger;
          for Field := 0 to FieldCount - 1 do
            ReadField(Field, -1);
        end;
        Reader.ReadListEnd;
      end;
      Inc(Count);
    end;
    Reader.ReadListEnd;
    WriteLn(Count, ' rows');
  finally
    Reader.Free;
    Stream.Free;
  end;
end.

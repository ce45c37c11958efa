#!/bin/sh
# Makes the example's Maildir store in ./store: the settings, a passwd-file
# of five users, the secret of the password EXAMPLE and a Maildir per
# user, its messages dated in the past where they are to look old (a
# checkout cannot keep modification times, so they are made here).
# korvel-maildir-secret must be on the PATH.
set -eu
rm -rf store
mkdir -p store
cat > store/korvel-maildir.conf <<'CONF'
# The Maildir store of the example: korvel's PONAME is the domain.
domain = example.org
users = users
mail = %n/Maildir
sent = Sent
trash = Trash
CONF
cat > store/users <<'USERS'
postmaster:{PLAIN}secret1:::Postmaster::
tam:{PLAIN}secret2:::Tam Oakhurst::
ines:{PLAIN}secret3:::Ines Oakhurst::
alexandra:{PLAIN}secret4:::Alexandra Featherstonehaugh-Smythe::
bob:{PLAIN}secret5:::::
USERS
echo EXAMPLE | korvel-maildir-secret store/korvel-maildir.secret

now=$(date +%s)
serial=0
# message USER FOLDER DAYS-OLD BYTES: one message, read, of that age and size.
message() {
  serial=$((serial + 1))
  dir=store/$1/Maildir
  [ "$2" = INBOX ] || dir=$dir/.$2
  mkdir -p "$dir/tmp" "$dir/new" "$dir/cur"
  when=$((now - $3 * 86400))
  file="$dir/cur/$when.M${serial}P1.example,S=$4:2,S"
  { printf 'From: someone@example.net\nSubject: message %s\n\n' "$serial"
    head -c "$4" /dev/zero | tr '\0' 'x'; } | head -c "$4" > "$file"
  touch -d "@$when" "$file"
}
message postmaster INBOX 1 2000
message tam INBOX 2 150000
message tam Sent 3 4000
message ines INBOX 1 90000
message ines Sent 30 5000
message ines Sent 45 6000
message ines Sent 2 3000
message alexandra INBOX 5 2100000
message alexandra Trash 20 7000
message bob INBOX 1 1000
message bob Trash 15 2000
message bob Trash 12 2500
message bob Trash 1 3000

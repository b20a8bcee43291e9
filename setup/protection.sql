-- The server side of a protected table set: the state only its owner sees, and the functions
-- through which the stations change anything. wardmk2 --protect runs this script as the set's
-- owner role, inside the transaction that makes the set protected; it may run again and then
-- replaces every function.
--
-- Words replaced before it runs: @container@ the schema (a quoted identifier), @station@ the
-- station role (a quoted identifier), @zone@ the time zone of the audit trail's dates and times
-- (a quoted literal).
--
-- Invariants: every function a station may call is SECURITY DEFINER with its search path fixed
-- to pg_catalog, the schema and pg_temp, and names pg_catalog's functions and the schema's
-- tables with their schema; a function never takes a value from the station where the stored
-- tables give it (new access values, levels, the session's operator and login, the time); a
-- session is this connection's own (its backend's process id and a mark only it holds) and of
-- one area; a refusal is SQLSTATE 42501 ("permission denied"), a record another station
-- changed meanwhile WD089. Every change takes the table set's writer turn, the one the stations'
-- write transactions take, so that changes of several stations never interleave.

-- --- State the stations never see -------------------------------------------------------------

CREATE TABLE IF NOT EXISTS @container@."_protection"(
    "VERSION" integer NOT NULL,
    "FIELDKEY" bigint NOT NULL,
    "HASHKEY" bytea NOT NULL,
    "SALTKEY" bytea NOT NULL,
    "WRITERKEY" bigint NOT NULL,
    "OWNER" text NOT NULL,
    "STATION" text NOT NULL);

CREATE TABLE IF NOT EXISTS @container@."_sessions"(
    "PID" integer NOT NULL,
    "MARK" text NOT NULL,
    "APP" smallint NOT NULL,
    "OPERATOR" smallint NOT NULL,
    "LOGIN" bytea NOT NULL,
    "SECRET" bytea NOT NULL,
    "SETUP" boolean NOT NULL DEFAULT false,
    "OPENED" timestamptz NOT NULL DEFAULT pg_catalog.now(),
    "PROVED" timestamptz,
    "PREVOPERATOR" smallint,
    "PREVLOGIN" bytea,
    "PREVSECRET" bytea,
    PRIMARY KEY ("PID", "APP"));

-- --- Helpers (no station may call them) -------------------------------------------------------

-- `n` random bytes, from the server's strong random source.
CREATE OR REPLACE FUNCTION @container@."_random"(n integer) RETURNS bytea
LANGUAGE sql VOLATILE SET search_path = pg_catalog, @container@, pg_temp AS $$
    SELECT pg_catalog.substr(pg_catalog.string_agg(pg_catalog.decode(pg_catalog.replace(
               pg_catalog.gen_random_uuid()::text, '-', ''), 'hex'), ''::bytea), 1, n)
    FROM pg_catalog.generate_series(1, (n + 15) / 16)
$$;

-- `b` cut or blank-padded to `n` bytes, as the tables keep a text field.
CREATE OR REPLACE FUNCTION @container@."_fit"(b bytea, n integer) RETURNS bytea
LANGUAGE sql IMMUTABLE SET search_path = pg_catalog, @container@, pg_temp AS $$
    SELECT pg_catalog.substr(coalesce(b, ''::bytea) ||
                             pg_catalog.decode(pg_catalog.repeat('20', n), 'hex'), 1, n)
$$;

-- `b` without its trailing blanks.
CREATE OR REPLACE FUNCTION @container@."_trimmed"(b bytea) RETURNS bytea
LANGUAGE sql IMMUTABLE SET search_path = pg_catalog, @container@, pg_temp AS $$
    SELECT pg_catalog.rtrim(b, '\x20'::bytea)
$$;

-- An ASCII text as bytes.
CREATE OR REPLACE FUNCTION @container@."_bytes"(t text) RETURNS bytea
LANGUAGE sql IMMUTABLE SET search_path = pg_catalog, @container@, pg_temp AS $$
    SELECT pg_catalog.convert_to(t, 'UTF8')
$$;

-- Whether two byte strings are equal, in a time that depends only on their length.
CREATE OR REPLACE FUNCTION @container@."_same"(a bytea, b bytea) RETURNS boolean
LANGUAGE plpgsql IMMUTABLE SET search_path = pg_catalog, @container@, pg_temp AS $$
DECLARE
    difference integer := 0;
BEGIN
    IF a IS NULL OR b IS NULL OR pg_catalog.length(a) <> pg_catalog.length(b)
       OR pg_catalog.length(a) = 0 THEN
        RETURN false;
    END IF;
    FOR i IN 0 .. pg_catalog.length(a) - 1 LOOP
        difference := difference | (pg_catalog.get_byte(a, i) # pg_catalog.get_byte(b, i));
    END LOOP;
    RETURN difference = 0;
END
$$;

CREATE OR REPLACE FUNCTION @container@."_deny"(reason text) RETURNS void
LANGUAGE plpgsql SET search_path = pg_catalog, @container@, pg_temp AS $$
BEGIN
    RAISE EXCEPTION 'permission denied: %', reason USING ERRCODE = 'insufficient_privilege';
END
$$;

-- The key of the writer turn of the schema named `schema_name`: the one the stations' write
-- transactions take (a 32-bit FNV-1a hash of the name in upper case).
CREATE OR REPLACE FUNCTION @container@."_writer_key"(schema_name text) RETURNS bigint
LANGUAGE plpgsql IMMUTABLE SET search_path = pg_catalog, @container@, pg_temp AS $$
DECLARE
    hash bigint := 2166136261;
    bytes bytea := pg_catalog.convert_to(schema_name, 'UTF8');
    c integer;
BEGIN
    FOR i IN 0 .. pg_catalog.length(bytes) - 1 LOOP
        c := pg_catalog.get_byte(bytes, i);
        IF c BETWEEN 97 AND 122 THEN
            c := c - 32;
        END IF;
        hash := ((hash # c) * 16777619) & 4294967295;
    END LOOP;
    RETURN CASE WHEN hash >= 2147483648 THEN hash - 4294967296 ELSE hash END;
END
$$;

-- The table set's writer turn, held to the end of the transaction.
CREATE OR REPLACE FUNCTION @container@."_take_turn"() RETURNS void
LANGUAGE sql SET search_path = pg_catalog, @container@, pg_temp AS $$
    SELECT pg_catalog.pg_advisory_xact_lock(p."WRITERKEY") FROM @container@."_protection" p
$$;

-- The server's clock: UTC seconds since 1970.
CREATE OR REPLACE FUNCTION @container@."_now"() RETURNS bigint
LANGUAGE sql VOLATILE SET search_path = pg_catalog, @container@, pg_temp AS $$
    SELECT pg_catalog.floor(pg_catalog.date_part('epoch', pg_catalog.clock_timestamp()))::bigint
$$;

-- An instant as the tables keep it: a day number (days since 28 December 1800) and hundredths
-- of that day, UTC.
CREATE OR REPLACE FUNCTION @container@."_day"(seconds bigint) RETURNS integer
LANGUAGE sql IMMUTABLE SET search_path = pg_catalog, @container@, pg_temp AS $$
    SELECT ((DATE '1970-01-01' - DATE '1800-12-28') +
            pg_catalog.floor(seconds::numeric / 86400))::integer
$$;

CREATE OR REPLACE FUNCTION @container@."_hundredths"(seconds bigint) RETURNS integer
LANGUAGE sql IMMUTABLE SET search_path = pg_catalog, @container@, pg_temp AS $$
    SELECT ((seconds - pg_catalog.floor(seconds::numeric / 86400)::bigint * 86400) * 100)::integer
$$;

CREATE OR REPLACE FUNCTION @container@."_instant"(day integer, hundredths integer) RETURNS bigint
LANGUAGE sql IMMUTABLE SET search_path = pg_catalog, @container@, pg_temp AS $$
    SELECT (day - (DATE '1970-01-01' - DATE '1800-12-28'))::bigint * 86400 + hundredths / 100
$$;

-- This connection's mark: empty until a function gave it one.
CREATE OR REPLACE FUNCTION @container@."_mark"() RETURNS text
LANGUAGE sql STABLE SET search_path = pg_catalog, @container@, pg_temp AS $$
    SELECT coalesce(pg_catalog.current_setting('warden.connection', true), '')
$$;

-- This connection's mark, given now when it has none.
CREATE OR REPLACE FUNCTION @container@."_claim_mark"() RETURNS text
LANGUAGE plpgsql VOLATILE SET search_path = pg_catalog, @container@, pg_temp AS $$
DECLARE
    mark text := @container@."_mark"();
BEGIN
    IF mark = '' THEN
        mark := pg_catalog.encode(@container@."_random"(16), 'hex');
        PERFORM pg_catalog.set_config('warden.connection', mark, false);
    END IF;
    RETURN mark;
END
$$;

-- This connection's session of `area`, or a row of nulls.
CREATE OR REPLACE FUNCTION @container@."_session"(area smallint) RETURNS @container@."_sessions"
LANGUAGE sql STABLE SET search_path = pg_catalog, @container@, pg_temp AS $$
    SELECT s.* FROM @container@."_sessions" s
    WHERE s."PID" = pg_catalog.pg_backend_pid() AND s."APP" = area
      AND s."MARK" = @container@."_mark"() AND @container@."_mark"() <> ''
$$;

-- The operator of this connection's login session of `area` (not a setup), or a refusal.
CREATE OR REPLACE FUNCTION @container@."_logged_in"(area smallint) RETURNS @container@."_sessions"
LANGUAGE plpgsql STABLE SET search_path = pg_catalog, @container@, pg_temp AS $$
DECLARE
    own @container@."_sessions" := @container@."_session"(area);
BEGIN
    IF own."OPERATOR" IS NULL OR own."SETUP" THEN
        PERFORM @container@."_deny"('no session of area ' || area || ' on this connection');
    END IF;
    RETURN own;
END
$$;

-- The stored level of `op` in `area` (the first level record, as the stations read it); 0
-- without one.
CREATE OR REPLACE FUNCTION @container@."_level"(area smallint, op smallint) RETURNS integer
LANGUAGE sql STABLE SET search_path = pg_catalog, @container@, pg_temp AS $$
    SELECT coalesce((SELECT a."ACCESS" FROM @container@.access a
                                WHERE a."APPLICATION" = area AND a."OPERATOR" = op
                                  AND a."HASHNUMBER" = 0
                                ORDER BY a."_recno" LIMIT 1), 0)
$$;

CREATE OR REPLACE FUNCTION @container@."_exists"(op smallint) RETURNS boolean
LANGUAGE sql STABLE SET search_path = pg_catalog, @container@, pg_temp AS $$
    SELECT op > 0 AND EXISTS (SELECT 1 FROM @container@.ope o WHERE o."NUMBER" = op)
$$;

-- Whether nobody has a level above No Access in `area`.
CREATE OR REPLACE FUNCTION @container@."_area_empty"(area smallint) RETURNS boolean
LANGUAGE sql STABLE SET search_path = pg_catalog, @container@, pg_temp AS $$
    SELECT NOT EXISTS (SELECT 1 FROM @container@.access a
                       JOIN @container@.ope o ON o."NUMBER" = a."OPERATOR"
                       WHERE a."APPLICATION" = area AND a."HASHNUMBER" = 0
                         AND a."OPERATOR" > 0 AND a."ACCESS" <> 0)
$$;

-- A Supervisor of an area other than `area` whose login session this connection holds; null
-- when there is none.
CREATE OR REPLACE FUNCTION @container@."_other_supervisor"(area smallint) RETURNS smallint
LANGUAGE sql STABLE SET search_path = pg_catalog, @container@, pg_temp AS $$
    SELECT s."OPERATOR" FROM @container@."_sessions" s
    WHERE s."PID" = pg_catalog.pg_backend_pid() AND s."MARK" = @container@."_mark"()
      AND @container@."_mark"() <> '' AND s."APP" <> area AND NOT s."SETUP"
      AND @container@."_level"(s."APP", s."OPERATOR") = 3
    ORDER BY s."APP" LIMIT 1
$$;

-- The operator as whom this connection administers `area`: its session's operator while he
-- is a Supervisor of it by the stored levels; a setup session's Supervisor while he still
-- holds his session of the other area; null otherwise.
CREATE OR REPLACE FUNCTION @container@."_administrator"(area smallint) RETURNS smallint
LANGUAGE plpgsql STABLE SET search_path = pg_catalog, @container@, pg_temp AS $$
DECLARE
    own @container@."_sessions" := @container@."_session"(area);
BEGIN
    IF own."OPERATOR" IS NULL THEN
        RETURN NULL;
    END IF;
    IF own."SETUP" THEN
        IF @container@."_other_supervisor"(area) = own."OPERATOR" THEN
            RETURN own."OPERATOR";
        END IF;
        RETURN NULL;
    END IF;
    IF @container@."_level"(area, own."OPERATOR") = 3 THEN
        RETURN own."OPERATOR";
    END IF;
    RETURN NULL;
END
$$;

-- The operator as whom this connection administers `area`, or a refusal. An area in which
-- nobody has a level yet (a new one) may be set up by a Supervisor of another area whose
-- session this connection holds: he then holds a setup session of the new area until a login
-- of the area replaces it.
CREATE OR REPLACE FUNCTION @container@."_require_administrator"(area smallint) RETURNS smallint
LANGUAGE plpgsql VOLATILE SET search_path = pg_catalog, @container@, pg_temp AS $$
DECLARE
    op smallint := @container@."_administrator"(area);
    other smallint;
BEGIN
    IF op IS NOT NULL THEN
        RETURN op;
    END IF;
    IF (@container@."_session"(area))."OPERATOR" IS NULL AND @container@."_area_empty"(area) THEN
        other := @container@."_other_supervisor"(area);
        IF other IS NOT NULL THEN
            DELETE FROM @container@."_sessions" s
            WHERE s."PID" = pg_catalog.pg_backend_pid() AND s."APP" = area;
            INSERT INTO @container@."_sessions"("PID", "MARK", "APP", "OPERATOR", "LOGIN",
                                                "SECRET", "SETUP")
            VALUES (pg_catalog.pg_backend_pid(), @container@."_mark"(), area, other, ''::bytea,
                    ''::bytea, true);
            RETURN other;
        END IF;
    END IF;
    PERFORM @container@."_deny"('no Supervisor''s session of area ' || area ||
                                ' on this connection');
    RETURN NULL;
END
$$;

-- Whether `supervisor` is a Supervisor of every area in which `op` has a level above No
-- Access.
CREATE OR REPLACE FUNCTION @container@."_supervises_every_area_of"(supervisor smallint,
                                                                  op smallint) RETURNS boolean
LANGUAGE sql STABLE SET search_path = pg_catalog, @container@, pg_temp AS $$
    SELECT NOT EXISTS (
        SELECT 1 FROM (SELECT DISTINCT a."APPLICATION" AS area FROM @container@.access a
                       WHERE a."OPERATOR" = op AND a."HASHNUMBER" = 0 AND a."ACCESS" <> 0) u
        WHERE @container@."_level"(u.area, supervisor) <> 3)
$$;

-- Whether `supervisor` is a Supervisor of every area in which somebody has a level above No
-- Access.
CREATE OR REPLACE FUNCTION @container@."_supervises_every_area_with_users"(supervisor smallint)
RETURNS boolean
LANGUAGE sql STABLE SET search_path = pg_catalog, @container@, pg_temp AS $$
    SELECT NOT EXISTS (
        SELECT 1 FROM (SELECT DISTINCT a."APPLICATION" AS area FROM @container@.access a
                       JOIN @container@.ope o ON o."NUMBER" = a."OPERATOR"
                       WHERE a."HASHNUMBER" = 0 AND a."OPERATOR" > 0 AND a."ACCESS" <> 0) u
        WHERE @container@."_level"(u.area, supervisor) <> 3)
$$;

-- The operator as whom this connection may change user `op` of `area`: a Supervisor of it who
-- is a Supervisor of every area in which `op` has a level; or a refusal.
CREATE OR REPLACE FUNCTION @container@."_require_user_administrator"(area smallint, op smallint)
RETURNS smallint
LANGUAGE plpgsql VOLATILE SET search_path = pg_catalog, @container@, pg_temp AS $$
DECLARE
    supervisor smallint := @container@."_require_administrator"(area);
BEGIN
    IF NOT @container@."_supervises_every_area_of"(supervisor, op) THEN
        PERFORM @container@."_deny"('user ' || op ||
                                    ' has a level in an area its Supervisor does not supervise');
    END IF;
    RETURN supervisor;
END
$$;

-- The plain login of `op`: his stored login unscrambled with the table set's key.
CREATE OR REPLACE FUNCTION @container@."_plain_login"(op smallint) RETURNS bytea
LANGUAGE plpgsql STABLE SET search_path = pg_catalog, @container@, pg_temp AS $$
DECLARE
    stored bytea;
    key bigint;
    used integer;
BEGIN
    SELECT o."LOGIN" INTO stored FROM @container@.ope o WHERE o."NUMBER" = op
    ORDER BY o."_recno" LIMIT 1;
    IF stored IS NULL THEN
        RETURN @container@."_fit"(''::bytea, 8);
    END IF;
    SELECT p."FIELDKEY" INTO key FROM @container@."_protection" p;
    stored := @container@."_fit"(stored, 8);
    used := pg_catalog.length(@container@."_trimmed"(stored));
    FOR g IN 0 .. 1 LOOP
        IF g * 4 < used THEN
            FOR i IN 0 .. 3 LOOP
                stored := pg_catalog.set_byte(stored, g * 4 + i,
                    pg_catalog.get_byte(stored, g * 4 + i) # ((key >> (8 * i)) & 255)::integer);
            END LOOP;
        END IF;
    END LOOP;
    RETURN stored;
END
$$;

-- The rules of the whole table set the server keeps: the lock-out's and the history's, each
-- brought into its range.
CREATE OR REPLACE FUNCTION @container@."_rules"(OUT lock_failures integer,
                                               OUT lock_window integer,
                                               OUT lock_minutes integer, OUT history integer)
LANGUAGE plpgsql STABLE SET search_path = pg_catalog, @container@, pg_temp AS $$
BEGIN
    SELECT least(greatest(p."LOCKFAILURES", 0), 99),
           least(greatest(p."LOCKWINDOW", 0), 1440),
           least(greatest(p."LOCKMINUTES", 0), 1440),
           least(greatest(p."HISTORY", 0), 10)
    INTO lock_failures, lock_window, lock_minutes, history
    FROM @container@.policy p WHERE p."AREA" = 0;
    lock_failures := coalesce(lock_failures, 0);
    lock_window := coalesce(lock_window, 0);
    lock_minutes := coalesce(lock_minutes, 0);
    history := coalesce(history, 0);
END
$$;

-- Writes an audit entry in the name `code`, by the server's clock in the trail's time zone.
CREATE OR REPLACE FUNCTION @container@."_write_audit"(code bytea, area smallint, win smallint,
                                                     act smallint, machine bytea,
                                                     description bytea) RETURNS void
LANGUAGE sql SET search_path = pg_catalog, @container@, pg_temp SET TimeZone = @zone@ AS $$
    INSERT INTO @container@.log("OPERATORCODE", "APPLICATION", "WINDOWNUMBER", "ACTION", "DATE",
                                "TIME", "MACHINENAME", "DESCRIPTION")
    VALUES (@container@."_fit"(code, 8), area, win, act,
            LOCALTIMESTAMP::date - DATE '1800-12-28',
            pg_catalog.floor(pg_catalog.date_part('epoch',
                                                  LOCALTIMESTAMP::time) * 100)::integer,
            @container@."_fit"(machine, 8), @container@."_fit"(description, 40))
$$;

-- Writes an entry of the account audit when the area's policy keeps it.
CREATE OR REPLACE FUNCTION @container@."_account"(area smallint, code bytea, act smallint,
                                                 machine bytea, description bytea) RETURNS void
LANGUAGE plpgsql SET search_path = pg_catalog, @container@, pg_temp AS $$
BEGIN
    IF EXISTS (SELECT 1 FROM @container@.policy p
               WHERE p."AREA" = area AND area <> 0 AND p."ACCOUNTAUDIT" <> 0) THEN
        PERFORM @container@."_write_audit"(code, area, 0::smallint, act, machine, description);
    END IF;
END
$$;

-- The login of this connection's session of `area` (blank without one), for the audit trail.
CREATE OR REPLACE FUNCTION @container@."_session_login"(area smallint) RETURNS bytea
LANGUAGE sql STABLE SET search_path = pg_catalog, @container@, pg_temp AS $$
    SELECT CASE WHEN s."OPERATOR" IS NULL OR s."SETUP" THEN @container@."_fit"(''::bytea, 8)
                ELSE s."LOGIN" END
    FROM @container@."_session"(area) s
$$;

-- GetAccess: the value of (area, op, slot), made when missing from the operator's stored
-- default access (3 every right, 0 none, else as it stands; the workgroup and the PIN 0).
CREATE OR REPLACE FUNCTION @container@."_access_value"(area smallint, op smallint, slot smallint)
RETURNS integer
LANGUAGE plpgsql VOLATILE SET search_path = pg_catalog, @container@, pg_temp AS $$
DECLARE
    stored integer;
    first integer;
BEGIN
    SELECT a."ACCESS" INTO stored FROM @container@.access a
    WHERE a."APPLICATION" = area AND a."OPERATOR" = op AND a."HASHNUMBER" = slot
    ORDER BY a."_recno" LIMIT 1;
    IF FOUND THEN
        RETURN stored;
    END IF;
    PERFORM @container@."_take_turn"();
    SELECT a."ACCESS" INTO stored FROM @container@.access a
    WHERE a."APPLICATION" = area AND a."OPERATOR" = op AND a."HASHNUMBER" = slot
    ORDER BY a."_recno" LIMIT 1;
    IF FOUND THEN
        RETURN stored;
    END IF;
    first := 0;
    IF slot <> -10 AND op <> -1 THEN
        SELECT a."ACCESS" INTO first FROM @container@.access a
        WHERE a."APPLICATION" = area AND a."OPERATOR" = op AND a."HASHNUMBER" = -1
        ORDER BY a."_recno" LIMIT 1;
        first := CASE WHEN first IS NULL THEN 0 WHEN first = 3 THEN 2147483647 ELSE first END;
    END IF;
    INSERT INTO @container@.access("APPLICATION", "OPERATOR", "HASHNUMBER", "ACCESS")
    VALUES (area, op, slot, first);
    RETURN first;
END
$$;

-- SetAccess: (area, op, slot) becomes `value`, made when missing.
CREATE OR REPLACE FUNCTION @container@."_put_access"(area smallint, op smallint, slot smallint,
                                                    value integer) RETURNS void
LANGUAGE plpgsql VOLATILE SET search_path = pg_catalog, @container@, pg_temp AS $$
DECLARE
    row_number bigint;
BEGIN
    SELECT a."_recno" INTO row_number FROM @container@.access a
    WHERE a."APPLICATION" = area AND a."OPERATOR" = op AND a."HASHNUMBER" = slot
    ORDER BY a."_recno" LIMIT 1;
    IF FOUND THEN
        UPDATE @container@.access a SET "ACCESS" = value, "_revision" = a."_revision" + 1
        WHERE a."_recno" = row_number;
    ELSE
        INSERT INTO @container@.access("APPLICATION", "OPERATOR", "HASHNUMBER", "ACCESS")
        VALUES (area, op, slot, value);
    END IF;
END
$$;

-- Whether `op` is the one Supervisor of `area` while other users have a level there.
CREATE OR REPLACE FUNCTION @container@."_is_last_supervisor"(area smallint, op smallint)
RETURNS boolean
LANGUAGE sql STABLE SET search_path = pg_catalog, @container@, pg_temp AS $$
    SELECT @container@."_level"(area, op) = 3
       AND NOT EXISTS (SELECT 1 FROM @container@.ope o
                       WHERE o."NUMBER" <> op AND o."NUMBER" > 0
                         AND @container@."_level"(area, o."NUMBER") = 3)
       AND EXISTS (SELECT 1 FROM @container@.ope o
                   WHERE o."NUMBER" <> op AND o."NUMBER" > 0
                     AND @container@."_level"(area, o."NUMBER") IN (1, 2))
$$;

-- Whether `op` is the one Supervisor of some area while other users have a level there.
CREATE OR REPLACE FUNCTION @container@."_last_supervisor_anywhere"(op smallint) RETURNS boolean
LANGUAGE sql STABLE SET search_path = pg_catalog, @container@, pg_temp AS $$
    SELECT EXISTS (SELECT 1 FROM (SELECT DISTINCT a."APPLICATION" AS area
                                  FROM @container@.access a
                                  WHERE a."OPERATOR" = op AND a."HASHNUMBER" = 0
                                    AND a."ACCESS" = 3) u
                   WHERE @container@."_is_last_supervisor"(u.area, op))
$$;

-- The row of the lock-out's count of a login: by the operator for a login somebody has, by
-- the typed login's digest for one nobody has.
CREATE OR REPLACE FUNCTION @container@."_count_row"(op smallint, typed bytea) RETURNS bytea
LANGUAGE sql STABLE SET search_path = pg_catalog, @container@, pg_temp AS $$
    SELECT pg_catalog.sha256(p."HASHKEY" ||
                             CASE WHEN op <> 0 THEN @container@."_bytes"('operator ' || op)
                                  ELSE @container@."_bytes"('typed ') ||
                                       coalesce(typed, ''::bytea) END)
    FROM @container@."_protection" p
$$;

-- The lock of `op`'s login ends when (UTC seconds; 0 or past when it is not locked).
CREATE OR REPLACE FUNCTION @container@."_locked_until"(op smallint) RETURNS bigint
LANGUAGE sql STABLE SET search_path = pg_catalog, @container@, pg_temp AS $$
    SELECT coalesce((SELECT @container@."_instant"(f."LOCKDATE", f."LOCKTIME")
                                FROM @container@.loginfail f
                                WHERE f."WHO" = @container@."_count_row"(op, NULL)), 0)
$$;

-- Whether a lock of `op` would leave an area in which he is a Supervisor without a Supervisor
-- whose login is not locked at `now`.
CREATE OR REPLACE FUNCTION @container@."_spared"(op smallint, now_seconds bigint) RETURNS boolean
LANGUAGE sql STABLE SET search_path = pg_catalog, @container@, pg_temp AS $$
    SELECT EXISTS (
        SELECT 1 FROM (SELECT DISTINCT a."APPLICATION" AS area FROM @container@.access a
                       WHERE a."OPERATOR" = op AND a."HASHNUMBER" = 0 AND a."ACCESS" = 3) u
        WHERE @container@."_level"(u.area, op) = 3
          AND NOT EXISTS (SELECT 1 FROM @container@.ope o
                          WHERE o."NUMBER" <> op AND o."NUMBER" > 0
                            AND @container@."_level"(u.area, o."NUMBER") = 3
                            AND @container@."_locked_until"(o."NUMBER") <= now_seconds))
$$;

-- Whether `proof` proves the password of `op` (his verifier as it is in either form): the
-- 4-byte hash of the old form, the SHA-256 of the 32-byte hash of the new, of the upper case
-- when `case_blind`. Without a verifier a comparison is made all the same.
CREATE OR REPLACE FUNCTION @container@."_proves"(op smallint, proof bytea, case_blind boolean)
RETURNS boolean
LANGUAGE plpgsql STABLE SET search_path = pg_catalog, @container@, pg_temp AS $$
DECLARE
    v record;
    stored bytea;
BEGIN
    SELECT * INTO v FROM @container@.verifier f WHERE f."OPERATOR" = op;
    IF NOT FOUND OR NOT @container@."_exists"(op) OR proof IS NULL THEN
        PERFORM @container@."_same"(pg_catalog.sha256(''::bytea), pg_catalog.sha256('\x01'::bytea));
        RETURN false;
    END IF;
    stored := CASE WHEN case_blind THEN v."UPPERPROOF" ELSE v."PROOF" END;
    IF v."FORM" = 1 THEN
        RETURN pg_catalog.length(proof) = 4 AND
               @container@."_same"(proof, pg_catalog.substr(stored, 1, 4));
    END IF;
    RETURN @container@."_same"(pg_catalog.sha256(proof), stored);
END
$$;

-- The salt that `op`'s proof is made with, and its form.
CREATE OR REPLACE FUNCTION @container@."_salt_of"(op smallint, typed bytea, OUT form smallint,
                                                 OUT salt bytea)
LANGUAGE plpgsql STABLE SET search_path = pg_catalog, @container@, pg_temp AS $$
BEGIN
    SELECT f."FORM", CASE WHEN f."FORM" = 1 THEN pg_catalog.substr(f."SALT", 1, 4)
                          ELSE f."SALT" END
    INTO form, salt
    FROM @container@.verifier f WHERE f."OPERATOR" = op AND @container@."_exists"(op);
    IF NOT FOUND THEN
        -- A login nobody has gets a salt of its own, the same each time it is asked.
        form := 2;
        SELECT pg_catalog.substr(pg_catalog.sha256(p."SALTKEY" ||
                   CASE WHEN op <> 0 THEN @container@."_bytes"('operator ' || op)
                        ELSE @container@."_bytes"('typed ') || coalesce(typed, ''::bytea)
                   END), 1, 16)
        INTO salt FROM @container@."_protection" p;
    END IF;
END
$$;

-- Writes `op`'s verifier in the new form.
CREATE OR REPLACE FUNCTION @container@."_put_verifier"(op smallint, salt bytea, proof bytea,
                                                      upper_proof bytea) RETURNS void
LANGUAGE plpgsql VOLATILE SET search_path = pg_catalog, @container@, pg_temp AS $$
BEGIN
    IF pg_catalog.length(salt) <> 16 OR pg_catalog.length(proof) <> 32
       OR pg_catalog.length(upper_proof) <> 32 THEN
        PERFORM @container@."_deny"('a verifier is a 16-byte salt and two 32-byte hashes');
    END IF;
    DELETE FROM @container@.verifier f WHERE f."OPERATOR" = op;
    INSERT INTO @container@.verifier("OPERATOR", "FORM", "SALT", "PROOF", "UPPERPROOF")
    VALUES (op, 2, salt, pg_catalog.sha256(proof), pg_catalog.sha256(upper_proof));
END
$$;

-- Records that `op`'s password was set now, with `mark`; the history keeps his last passwords
-- (the one given as `history_salt` and `history_hash` among them) as its rule says.
CREATE OR REPLACE FUNCTION @container@."_record_password"(op smallint, mark smallint,
                                                         history_salt bytea,
                                                         history_hash bytea) RETURNS void
LANGUAGE plpgsql VOLATILE SET search_path = pg_catalog, @container@, pg_temp AS $$
DECLARE
    now_seconds bigint := @container@."_now"();
    keep integer := (@container@."_rules"()).history;
BEGIN
    DELETE FROM @container@.credential c WHERE c."OPERATOR" = op;
    INSERT INTO @container@.credential("OPERATOR", "SETDATE", "SETTIME", "MUSTCHANGE")
    VALUES (op, @container@."_day"(now_seconds), @container@."_hundredths"(now_seconds), mark);
    IF keep > 0 AND pg_catalog.length(history_salt) = 16
       AND pg_catalog.length(history_hash) = 32 THEN
        INSERT INTO @container@.pwhistory("OPERATOR", "SETDATE", "SETTIME", "SALT", "HASH")
        VALUES (op, @container@."_day"(now_seconds), @container@."_hundredths"(now_seconds),
                history_salt, history_hash);
    END IF;
    DELETE FROM @container@.pwhistory h
    WHERE h."OPERATOR" = op AND h."_recno" NOT IN (
        SELECT k."_recno" FROM @container@.pwhistory k WHERE k."OPERATOR" = op
        ORDER BY k."SETDATE" DESC, k."SETTIME" DESC, k."_recno" DESC LIMIT keep);
END
$$;

-- Opens this connection's session of `area` for `op` (replacing any it had); its secret.
CREATE OR REPLACE FUNCTION @container@."_open_session"(area smallint, op smallint) RETURNS bytea
LANGUAGE plpgsql VOLATILE SET search_path = pg_catalog, @container@, pg_temp AS $$
DECLARE
    made bytea := @container@."_random"(32);
BEGIN
    -- Sessions of connections long gone that nobody took up again.
    DELETE FROM @container@."_sessions" s
    WHERE s."OPENED" < pg_catalog.now() - INTERVAL '1 day'
      AND NOT EXISTS (SELECT 1 FROM pg_catalog.pg_stat_activity a WHERE a.pid = s."PID");
    DELETE FROM @container@."_sessions" s
    WHERE s."PID" = pg_catalog.pg_backend_pid() AND s."APP" = area;
    INSERT INTO @container@."_sessions"("PID", "MARK", "APP", "OPERATOR", "LOGIN", "SECRET",
                                        "PROVED")
    VALUES (pg_catalog.pg_backend_pid(), @container@."_claim_mark"(), area, op,
            @container@."_plain_login"(op), pg_catalog.sha256(made),
            pg_catalog.clock_timestamp() + INTERVAL '10 minutes');
    RETURN made;
END
$$;

-- Ends this connection's session of `area`.
CREATE OR REPLACE FUNCTION @container@."_close_session"(area smallint) RETURNS boolean
LANGUAGE plpgsql VOLATILE SET search_path = pg_catalog, @container@, pg_temp AS $$
BEGIN
    DELETE FROM @container@."_sessions" s
    WHERE s."PID" = pg_catalog.pg_backend_pid() AND s."APP" = area;
    RETURN FOUND;
END
$$;

-- How the account audit names the login of an attempt.
CREATE OR REPLACE FUNCTION @container@."_who_tried"(op smallint, typed bytea) RETURNS text
LANGUAGE sql STABLE SET search_path = pg_catalog, @container@, pg_temp AS $$
    SELECT CASE WHEN op <> 0 THEN 'user ' || op
                ELSE 'unknown ' || pg_catalog.encode(pg_catalog.substr(pg_catalog.sha256(
                         p."HASHKEY" || coalesce(typed, ''::bytea)), 1, 8), 'hex') END
    FROM @container@."_protection" p
$$;

-- --- What the stations call -------------------------------------------------------------------

-- Whether the table set is protected (it is, where this function is), by which roles, and
-- whether the caller is its owner.
CREATE OR REPLACE FUNCTION @container@.protection_info()
RETURNS TABLE(version integer, owner_role text, station_role text, is_owner boolean)
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, @container@, pg_temp AS $$
    SELECT p."VERSION", p."OWNER", p."STATION",
           pg_catalog.pg_has_role(SESSION_USER, p."OWNER", 'MEMBER')
    FROM @container@."_protection" p
$$;

-- The salt the station makes a login's proof with, and its form (1: the old 4-byte hash, 2:
-- the 32-byte one). `op` is the operator the station found for the typed login (0: nobody);
-- `typed` the SHA-256 digest of the typed login, which gives a login nobody has a salt of its
-- own, so that the answer looks the same whoever asks.
CREATE OR REPLACE FUNCTION @container@.login_salt(op smallint, typed bytea)
RETURNS TABLE(form smallint, salt bytea)
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, @container@, pg_temp AS $$
    SELECT s.form, s.salt FROM @container@."_salt_of"(op, typed) s
$$;

-- The login: `proof` is the Argon2id hash the station made of the typed password with the
-- salt of login_salt (of its upper case when `case_blind`); the lock-out of the security policy
-- counts the attempt; a login whose verifier is still in the old form is given the new one
-- (`new_salt`, `new_proof`, `new_upper`). The answer: 0 let in (the session opened, its secret),
-- 1 refused, 2 refused while the login is locked or must wait, 3 the password is right but the
-- level is No Access. `changing`: change login, which keeps the session on a refusal and
-- otherwise hands it to the new operator (restore_session takes it back).
CREATE OR REPLACE FUNCTION @container@.log_in(area smallint, op smallint, typed bytea,
                                             proof bytea, case_blind boolean, new_salt bytea,
                                             new_proof bytea, new_upper bytea, changing boolean,
                                             machine bytea)
RETURNS TABLE(answer smallint, answer_level integer, answer_secret bytea)
LANGUAGE plpgsql VOLATILE SECURITY DEFINER
SET search_path = pg_catalog, @container@, pg_temp AS $$
DECLARE
    rules record;
    now_seconds bigint;
    who bytea;
    counted record;
    failures integer;
    since bigint;
    locked bigint;
    not_before bigint;
    delay integer;
    refused boolean := false;
    lock_began boolean := false;
    proved boolean := false;
    level integer;
    made bytea;
    own @container@."_sessions";
    named text;
BEGIN
    PERFORM @container@."_take_turn"();
    SELECT * INTO rules FROM @container@."_rules"();
    now_seconds := @container@."_now"();
    IF NOT @container@."_exists"(op) THEN
        op := 0;
    END IF;
    who := @container@."_count_row"(op, typed);
    IF rules.lock_failures > 0 AND rules.lock_minutes > 0 THEN
        SELECT * INTO counted FROM @container@.loginfail f WHERE f."WHO" = who FOR UPDATE;
        IF FOUND THEN
            failures := counted."FAILURES";
            since := @container@."_instant"(counted."SINCEDATE", counted."SINCETIME");
            locked := @container@."_instant"(counted."LOCKDATE", counted."LOCKTIME");
            not_before := @container@."_instant"(counted."NOTBEFOREDATE",
                                                 counted."NOTBEFORETIME");
            delay := counted."DELAY";
        ELSE
            failures := 0;
            since := now_seconds;
            locked := 0;
            not_before := 0;
            delay := 0;
        END IF;
        refused := locked > now_seconds OR not_before > now_seconds;
    END IF;
    IF refused THEN
        -- Refused unverified, in a comparison's time.
        PERFORM @container@."_proves"(0::smallint, proof, case_blind);
    ELSE
        proved := @container@."_proves"(op, proof, case_blind);
    END IF;
    IF rules.lock_failures > 0 AND rules.lock_minutes > 0 AND NOT refused THEN
        IF proved THEN
            DELETE FROM @container@.loginfail f WHERE f."WHO" = who;
        ELSE
            IF locked > 0 OR (rules.lock_window > 0
                              AND now_seconds - since >= rules.lock_window * 60) THEN
                failures := 0;
                since := now_seconds;
                locked := 0;
                not_before := 0;
                delay := 0;
            END IF;
            failures := failures + 1;
            IF failures >= rules.lock_failures THEN
                IF op <> 0 AND @container@."_spared"(op, now_seconds) THEN
                    delay := CASE WHEN delay <= 0 THEN 1 ELSE least(delay * 2, 60) END;
                    not_before := now_seconds + delay;
                ELSE
                    locked := now_seconds + rules.lock_minutes * 60;
                    lock_began := true;
                END IF;
            END IF;
            DELETE FROM @container@.loginfail f WHERE f."WHO" = who;
            INSERT INTO @container@.loginfail("WHO", "FAILURES", "SINCEDATE", "SINCETIME",
                                              "LOCKDATE", "LOCKTIME", "NOTBEFOREDATE",
                                              "NOTBEFORETIME", "DELAY")
            VALUES (who, least(failures, 32767), @container@."_day"(since),
                    @container@."_hundredths"(since), @container@."_day"(locked),
                    @container@."_hundredths"(locked), @container@."_day"(not_before),
                    @container@."_hundredths"(not_before), delay);
        END IF;
    END IF;
    IF NOT proved THEN
        IF NOT changing THEN
            PERFORM @container@."_close_session"(area);
        END IF;
        named := @container@."_who_tried"(op, typed);
        PERFORM @container@."_account"(area, ''::bytea, 9::smallint, machine,
                                       @container@."_bytes"('login failed: ' || named));
        IF lock_began THEN
            PERFORM @container@."_account"(area, ''::bytea, 10::smallint, machine,
                                           @container@."_bytes"('login locked: ' || named));
        END IF;
        RETURN QUERY SELECT (CASE WHEN refused THEN 2 ELSE 1 END)::smallint, 0, NULL::bytea;
        RETURN;
    END IF;
    -- Proved: the stored verifier takes the new form when it is still in the old one.
    IF (SELECT f."FORM" FROM @container@.verifier f WHERE f."OPERATOR" = op) = 1
       AND pg_catalog.length(new_salt) = 16 THEN
        PERFORM @container@."_put_verifier"(op, new_salt, new_proof, new_upper);
    END IF;
    level := @container@."_access_value"(area, op, 0::smallint);
    IF level = 0 THEN
        IF NOT changing THEN
            PERFORM @container@."_close_session"(area);
        END IF;
        RETURN QUERY SELECT 3::smallint, 0, NULL::bytea;
        RETURN;
    END IF;
    IF changing THEN
        own := @container@."_session"(area);
        IF own."OPERATOR" IS NULL OR own."SETUP" THEN
            RETURN QUERY SELECT 0::smallint, level, NULL::bytea;
            RETURN;
        END IF;
        made := @container@."_random"(32);
        UPDATE @container@."_sessions" s
        SET "PREVOPERATOR" = s."OPERATOR", "PREVLOGIN" = s."LOGIN", "PREVSECRET" = s."SECRET",
            "OPERATOR" = op, "LOGIN" = @container@."_plain_login"(op),
            "SECRET" = pg_catalog.sha256(made),
            "PROVED" = pg_catalog.clock_timestamp() + INTERVAL '10 minutes'
        WHERE s."PID" = own."PID" AND s."APP" = area;
    ELSE
        made := @container@."_open_session"(area, op);
        PERFORM @container@."_account"(area, @container@."_plain_login"(op), 8::smallint,
                                       machine, @container@."_bytes"('login: user ' || op));
    END IF;
    RETURN QUERY SELECT 0::smallint, level, made;
END
$$;

-- Change login's take-over undone: the session goes back to the operator it had, given the
-- secret of his session.
CREATE OR REPLACE FUNCTION @container@.restore_session(area smallint, secret bytea)
RETURNS boolean
LANGUAGE plpgsql VOLATILE SECURITY DEFINER
SET search_path = pg_catalog, @container@, pg_temp AS $$
DECLARE
    own @container@."_sessions" := @container@."_session"(area);
BEGIN
    IF own."OPERATOR" IS NULL OR own."PREVSECRET" IS NULL
       OR NOT @container@."_same"(own."PREVSECRET", pg_catalog.sha256(secret)) THEN
        RETURN false;
    END IF;
    UPDATE @container@."_sessions" s
    SET "OPERATOR" = s."PREVOPERATOR", "LOGIN" = s."PREVLOGIN", "SECRET" = s."PREVSECRET",
        "PREVOPERATOR" = NULL, "PREVLOGIN" = NULL, "PREVSECRET" = NULL, "PROVED" = NULL
    WHERE s."PID" = own."PID" AND s."APP" = area;
    RETURN true;
END
$$;

-- A session of a connection that is gone (the server restarted, the connection broke) taken
-- up by this one, given its secret. Refused while the connection that holds it is still there.
CREATE OR REPLACE FUNCTION @container@.resume_session(area smallint, secret bytea)
RETURNS boolean
LANGUAGE plpgsql VOLATILE SECURITY DEFINER
SET search_path = pg_catalog, @container@, pg_temp AS $$
DECLARE
    mark text := @container@."_claim_mark"();
    held @container@."_sessions";
BEGIN
    PERFORM @container@."_take_turn"();
    SELECT * INTO held FROM @container@."_sessions" s
    WHERE s."APP" = area AND NOT s."SETUP" AND s."SECRET" = pg_catalog.sha256(secret);
    IF NOT FOUND THEN
        RETURN false;
    END IF;
    IF held."PID" = pg_catalog.pg_backend_pid() AND held."MARK" = mark THEN
        RETURN true;
    END IF;
    IF held."PID" <> pg_catalog.pg_backend_pid() AND EXISTS (
           SELECT 1 FROM pg_catalog.pg_stat_activity a WHERE a.pid = held."PID") THEN
        RETURN false;
    END IF;
    DELETE FROM @container@."_sessions" s
    WHERE s."PID" = pg_catalog.pg_backend_pid() AND s."APP" = area;
    UPDATE @container@."_sessions" s SET "PID" = pg_catalog.pg_backend_pid(), "MARK" = mark
    WHERE s."PID" = held."PID" AND s."APP" = area;
    RETURN true;
END
$$;

-- WD_LOGOUT: ends this connection's session of `area`.
CREATE OR REPLACE FUNCTION @container@.log_out(area smallint) RETURNS boolean
LANGUAGE plpgsql VOLATILE SECURITY DEFINER
SET search_path = pg_catalog, @container@, pg_temp AS $$
BEGIN
    RETURN @container@."_close_session"(area);
END
$$;

-- The salt of the session's operator, for a proof of his password (the lock screen, change
-- password).
CREATE OR REPLACE FUNCTION @container@.session_salt(area smallint)
RETURNS TABLE(form smallint, salt bytea)
LANGUAGE plpgsql STABLE SECURITY DEFINER
SET search_path = pg_catalog, @container@, pg_temp AS $$
DECLARE
    own @container@."_sessions" := @container@."_logged_in"(area);
BEGIN
    RETURN QUERY SELECT s.form, s.salt FROM @container@."_salt_of"(own."OPERATOR", NULL) s;
END
$$;

-- Whether `proof` proves the password of the session's operator (the lock screen, the old
-- password of change password); nothing is counted. A proof lets the session change its
-- password for the next ten minutes. A verifier still in the old form is never proved here:
-- its 4-byte hash could be tried through every value without the lock-out's count.
CREATE OR REPLACE FUNCTION @container@.check_password(area smallint, proof bytea,
                                                     case_blind boolean) RETURNS boolean
LANGUAGE plpgsql VOLATILE SECURITY DEFINER
SET search_path = pg_catalog, @container@, pg_temp AS $$
DECLARE
    own @container@."_sessions" := @container@."_logged_in"(area);
BEGIN
    IF (SELECT f."FORM" FROM @container@.verifier f WHERE f."OPERATOR" = own."OPERATOR") = 1
       OR NOT @container@."_proves"(own."OPERATOR", proof, case_blind) THEN
        RETURN false;
    END IF;
    UPDATE @container@."_sessions" s
    SET "PROVED" = pg_catalog.clock_timestamp() + INTERVAL '10 minutes'
    WHERE s."PID" = own."PID" AND s."APP" = area;
    RETURN true;
END
$$;

-- The salts of the passwords the history rule compares a new password of the session's
-- operator with, the oldest first.
CREATE OR REPLACE FUNCTION @container@.history_salts(area smallint) RETURNS TABLE(salt bytea)
LANGUAGE plpgsql STABLE SECURITY DEFINER
SET search_path = pg_catalog, @container@, pg_temp AS $$
DECLARE
    own @container@."_sessions" := @container@."_logged_in"(area);
BEGIN
    RETURN QUERY SELECT r."SALT" FROM (
        SELECT h."SALT", h."SETDATE", h."SETTIME", h."_recno" FROM @container@.pwhistory h
        WHERE h."OPERATOR" = own."OPERATOR"
        ORDER BY h."SETDATE" DESC, h."SETTIME" DESC, h."_recno" DESC
        LIMIT (@container@."_rules"()).history) r
    ORDER BY r."SETDATE", r."SETTIME", r."_recno";
END
$$;

-- Change password for the session's operator, who proved his password within the last ten
-- minutes (the login, the lock screen or check_password): `same_proof` is the new password's
-- proof with his present salt, `history_proofs` its hashes with the salts of history_salts one
-- after the other. The answer: 0 changed, 1 no proof of the old password, 2 one of the passwords
-- the history keeps (or the present one, under the history rule), 3 the present one, refused
-- in a change the login forced.
CREATE OR REPLACE FUNCTION @container@.change_password(area smallint, same_proof bytea,
                                                      history_proofs bytea, new_salt bytea,
                                                      new_proof bytea, new_upper bytea,
                                                      history_salt bytea, history_hash bytea,
                                                      forced boolean, machine bytea)
RETURNS smallint
LANGUAGE plpgsql VOLATILE SECURITY DEFINER
SET search_path = pg_catalog, @container@, pg_temp AS $$
DECLARE
    own @container@."_sessions" := @container@."_logged_in"(area);
    keep integer := (@container@."_rules"()).history;
    remembered record;
    compared integer := 0;
BEGIN
    PERFORM @container@."_take_turn"();
    IF own."PROVED" IS NULL OR own."PROVED" < pg_catalog.clock_timestamp() THEN
        RETURN 1;
    END IF;
    IF (keep > 0 OR forced) AND @container@."_proves"(own."OPERATOR", same_proof, false) THEN
        RETURN CASE WHEN keep > 0 THEN 2 ELSE 3 END;
    END IF;
    FOR remembered IN
        SELECT r."HASH" FROM (
            SELECT h."HASH", h."SETDATE", h."SETTIME", h."_recno" FROM @container@.pwhistory h
            WHERE h."OPERATOR" = own."OPERATOR"
            ORDER BY h."SETDATE" DESC, h."SETTIME" DESC, h."_recno" DESC LIMIT keep) r
        ORDER BY r."SETDATE", r."SETTIME", r."_recno"
    LOOP
        IF @container@."_same"(pg_catalog.substr(history_proofs, compared * 32 + 1, 32),
                               remembered."HASH") THEN
            RETURN 2;
        END IF;
        compared := compared + 1;
    END LOOP;
    IF coalesce(pg_catalog.length(history_proofs), 0) <> compared * 32 THEN
        PERFORM @container@."_deny"('the history''s hashes do not match its salts');
    END IF;
    PERFORM @container@."_put_verifier"(own."OPERATOR", new_salt, new_proof, new_upper);
    PERFORM @container@."_record_password"(own."OPERATOR", 0::smallint, history_salt,
                                           history_hash);
    UPDATE @container@."_sessions" s SET "PROVED" = NULL
    WHERE s."PID" = own."PID" AND s."APP" = area;
    PERFORM @container@."_account"(area, own."LOGIN", 12::smallint, machine,
                                   @container@."_bytes"('password changed: user ' ||
                                                        own."OPERATOR"));
    RETURN 0;
END
$$;

-- The state of the session operator's password: whether the table set recorded it, when it
-- was set (UTC seconds) and its mark; `start_clock` records a password it has no record of as
-- set now (the expiry rule counts from then).
CREATE OR REPLACE FUNCTION @container@.password_state(area smallint, start_clock boolean)
RETURNS TABLE(recorded boolean, set_at bigint, mark smallint)
LANGUAGE plpgsql VOLATILE SECURITY DEFINER
SET search_path = pg_catalog, @container@, pg_temp AS $$
DECLARE
    own @container@."_sessions" := @container@."_logged_in"(area);
    kept record;
    now_seconds bigint;
BEGIN
    SELECT * INTO kept FROM @container@.credential c WHERE c."OPERATOR" = own."OPERATOR";
    IF FOUND THEN
        RETURN QUERY SELECT true, @container@."_instant"(kept."SETDATE", kept."SETTIME"),
                            kept."MUSTCHANGE";
        RETURN;
    END IF;
    IF start_clock THEN
        PERFORM @container@."_take_turn"();
        now_seconds := @container@."_now"();
        INSERT INTO @container@.credential("OPERATOR", "SETDATE", "SETTIME", "MUSTCHANGE")
        VALUES (own."OPERATOR", @container@."_day"(now_seconds),
                @container@."_hundredths"(now_seconds), 0)
        ON CONFLICT DO NOTHING;
    END IF;
    RETURN QUERY SELECT false, 0::bigint, 0::smallint;
END
$$;

-- RegisterName and the registration of a procedure: the number of `name` (its stored form)
-- as an application (`procedure` false; `app` unused) or as a procedure of `app`, registered
-- when it is new with the next number of the names table. Anybody may register; nothing else
-- of the names table changes.
CREATE OR REPLACE FUNCTION @container@.register_name(app smallint, stored_form bytea,
                                                    of_procedure boolean) RETURNS smallint
LANGUAGE plpgsql VOLATILE SECURITY DEFINER
SET search_path = pg_catalog, @container@, pg_temp AS $$
DECLARE
    stored bytea := @container@."_fit"(stored_form, 43);
    number smallint;
    records bigint;
BEGIN
    FOR attempt IN 1 .. 2 LOOP
        IF of_procedure THEN
            SELECT n."HASHNUMBER" INTO number FROM @container@.sna n
            WHERE n."APPNUMBER" = app AND n."NAME" = stored
            ORDER BY n."APPNUMBER", n."NAME", n."_recno" LIMIT 1;
        ELSE
            SELECT n."APPNUMBER" INTO number FROM @container@.sna n
            WHERE n."HASHNUMBER" = 0 AND n."NAME" = stored ORDER BY n."_recno" LIMIT 1;
        END IF;
        IF FOUND THEN
            RETURN number;
        END IF;
        IF attempt = 1 THEN
            PERFORM @container@."_take_turn"();
        END IF;
    END LOOP;
    SELECT pg_catalog.count(*) INTO records FROM @container@.sna;
    IF records >= 32767 THEN
        PERFORM @container@."_deny"('the names table is full');
    END IF;
    number := (records + 1)::smallint;
    IF of_procedure THEN
        INSERT INTO @container@.sna("APPNUMBER", "NAME", "HASHNUMBER") VALUES (app, stored, number);
    ELSE
        INSERT INTO @container@.sna("APPNUMBER", "NAME", "HASHNUMBER") VALUES (number, stored, 0);
    END IF;
    RETURN number;
END
$$;

-- GetAccess for a record the station did not find: made from the stored default access, never
-- from a value of the station. The PIN record is the PIN check's.
CREATE OR REPLACE FUNCTION @container@.access_value(area smallint, op smallint, slot smallint)
RETURNS integer
LANGUAGE plpgsql VOLATILE SECURITY DEFINER
SET search_path = pg_catalog, @container@, pg_temp AS $$
BEGIN
    IF op = -1 THEN
        PERFORM @container@."_deny"('the PIN is told only through pin_matches');
    END IF;
    RETURN @container@."_access_value"(area, op, slot);
END
$$;

-- SetAccess: a Supervisor of the area (or, in a new area, the Supervisor setting it up) sets
-- a level, default access, workgroup or right; the PIN record may be set by anybody
-- (WD_SETPIN needs no login). The last Supervisor of an area with other users keeps his level.
CREATE OR REPLACE FUNCTION @container@.set_access(area smallint, op smallint, slot smallint,
                                                 value integer) RETURNS void
LANGUAGE plpgsql VOLATILE SECURITY DEFINER
SET search_path = pg_catalog, @container@, pg_temp AS $$
BEGIN
    PERFORM @container@."_take_turn"();
    IF op = -1 THEN
        IF slot <> 0 THEN
            PERFORM @container@."_deny"('the PIN has one record');
        END IF;
    ELSE
        PERFORM @container@."_require_administrator"(area);
        IF slot = 0 AND value <> 3 AND @container@."_is_last_supervisor"(area, op) THEN
            PERFORM @container@."_deny"('user ' || op ||
                                        ' is the last Supervisor of an area with other users');
        END IF;
    END IF;
    PERFORM @container@."_put_access"(area, op, slot, value);
END
$$;

-- WD_COPYACCESS: every record of `source` in the area that `target` lacks is added for him
-- with the source's stored value.
CREATE OR REPLACE FUNCTION @container@.copy_access(area smallint, target smallint,
                                                  source smallint) RETURNS void
LANGUAGE plpgsql VOLATILE SECURITY DEFINER
SET search_path = pg_catalog, @container@, pg_temp AS $$
BEGIN
    PERFORM @container@."_take_turn"();
    PERFORM @container@."_require_administrator"(area);
    IF target <= 0 OR source <= 0 THEN
        PERFORM @container@."_deny"('only users'' rights are copied');
    END IF;
    INSERT INTO @container@.access("APPLICATION", "OPERATOR", "HASHNUMBER", "ACCESS")
    SELECT DISTINCT ON (a."HASHNUMBER") area, target, a."HASHNUMBER", a."ACCESS"
    FROM @container@.access a
    WHERE a."APPLICATION" = area AND a."OPERATOR" = source
      AND NOT EXISTS (SELECT 1 FROM @container@.access t
                      WHERE t."APPLICATION" = area AND t."OPERATOR" = target
                        AND t."HASHNUMBER" = a."HASHNUMBER")
    ORDER BY a."HASHNUMBER", a."_recno";
END
$$;

-- The PIN check: whether the stored PIN of `pin_area` is `expected` (a table set without the
-- record gets it, with 0). Only the answer leaves the server.
CREATE OR REPLACE FUNCTION @container@.pin_matches(pin_area smallint, expected integer)
RETURNS boolean
LANGUAGE plpgsql VOLATILE SECURITY DEFINER
SET search_path = pg_catalog, @container@, pg_temp AS $$
BEGIN
    RETURN @container@."_access_value"(pin_area, -1::smallint, 0::smallint) = expected;
END
$$;

-- The user form's add: the user with his stored login and names, his number (the record
-- number), his first password's verifier (the proof of his login) and its mark. The answer: his
-- number.
CREATE OR REPLACE FUNCTION @container@.add_user(area smallint, login bytea, first_name bytea,
                                               surname bytea, salt bytea, proof bytea,
                                               upper_proof bytea, history_salt bytea,
                                               history_hash bytea, machine bytea)
RETURNS smallint
LANGUAGE plpgsql VOLATILE SECURITY DEFINER
SET search_path = pg_catalog, @container@, pg_temp AS $$
DECLARE
    supervisor smallint;
    added bigint;
BEGIN
    PERFORM @container@."_take_turn"();
    supervisor := @container@."_require_administrator"(area);
    INSERT INTO @container@.ope("LOGIN", "FIRSTNAME", "SURNAME", "PASSWORD", "NUMBER")
    VALUES (@container@."_fit"(login, 8), @container@."_fit"(first_name, 20),
            @container@."_fit"(surname, 20), @container@."_fit"(''::bytea, 12), 0)
    RETURNING "_recno" INTO added;
    IF added > 32767 THEN
        RAISE EXCEPTION 'Operator numbers are used up' USING ERRCODE = 'WD090';
    END IF;
    UPDATE @container@.ope o SET "NUMBER" = added::smallint WHERE o."_recno" = added;
    PERFORM @container@."_put_verifier"(added::smallint, salt, proof, upper_proof);
    PERFORM @container@."_record_password"(added::smallint, 1::smallint, history_salt,
                                           history_hash);
    PERFORM @container@."_account"(area, @container@."_session_login"(area), 14::smallint,
                                   machine, @container@."_bytes"('user added: ' || added || ' ') ||
                                   @container@."_trimmed"(@container@."_plain_login"(
                                       added::smallint)));
    RETURN added::smallint;
END
$$;

-- The user form's change of user `op`: his login and names, only while they are as the form
-- read them (WD089 when another station changed him since).
CREATE OR REPLACE FUNCTION @container@.change_user(area smallint, op smallint, old_login bytea,
                                                  old_first bytea, old_surname bytea,
                                                  login bytea, first_name bytea, surname bytea,
                                                  machine bytea) RETURNS void
LANGUAGE plpgsql VOLATILE SECURITY DEFINER
SET search_path = pg_catalog, @container@, pg_temp AS $$
BEGIN
    PERFORM @container@."_take_turn"();
    PERFORM @container@."_require_user_administrator"(area, op);
    UPDATE @container@.ope o
    SET "LOGIN" = @container@."_fit"(login, 8), "FIRSTNAME" = @container@."_fit"(first_name, 20),
        "SURNAME" = @container@."_fit"(surname, 20), "_revision" = o."_revision" + 1
    WHERE o."NUMBER" = op AND o."LOGIN" = @container@."_fit"(old_login, 8)
      AND o."FIRSTNAME" = @container@."_fit"(old_first, 20)
      AND o."SURNAME" = @container@."_fit"(old_surname, 20);
    IF NOT FOUND THEN
        RAISE EXCEPTION 'the user was changed by another station' USING ERRCODE = 'WD089';
    END IF;
    PERFORM @container@."_account"(area, @container@."_session_login"(area), 15::smallint,
                                   machine, @container@."_bytes"('user changed: ' || op || ' ') ||
                                   @container@."_trimmed"(@container@."_plain_login"(op)));
END
$$;

-- The user form's delete of user `op`, with what the policy and the server kept of him; his
-- access records stay (his number is never given again).
CREATE OR REPLACE FUNCTION @container@.delete_user(area smallint, op smallint, machine bytea)
RETURNS void
LANGUAGE plpgsql VOLATILE SECURITY DEFINER
SET search_path = pg_catalog, @container@, pg_temp AS $$
DECLARE
    login bytea;
BEGIN
    PERFORM @container@."_take_turn"();
    PERFORM @container@."_require_user_administrator"(area, op);
    IF @container@."_last_supervisor_anywhere"(op) THEN
        PERFORM @container@."_deny"('user ' || op ||
                                    ' is the last Supervisor of an area with other users');
    END IF;
    login := @container@."_trimmed"(@container@."_plain_login"(op));
    DELETE FROM @container@.ope o WHERE o."NUMBER" = op;
    IF NOT FOUND THEN
        RAISE EXCEPTION 'the user was deleted by another station' USING ERRCODE = 'WD089';
    END IF;
    DELETE FROM @container@.verifier f WHERE f."OPERATOR" = op;
    DELETE FROM @container@.credential c WHERE c."OPERATOR" = op;
    DELETE FROM @container@.pwhistory h WHERE h."OPERATOR" = op;
    DELETE FROM @container@.loginfail f WHERE f."WHO" = @container@."_count_row"(op, NULL);
    PERFORM @container@."_account"(area, @container@."_session_login"(area), 16::smallint,
                                   machine, @container@."_bytes"('user deleted: ' || op || ' ') ||
                                   login);
END
$$;

-- The user form's password reset of user `op`: a new verifier, marked for the forced change.
CREATE OR REPLACE FUNCTION @container@.reset_password(area smallint, op smallint, salt bytea,
                                                     proof bytea, upper_proof bytea,
                                                     history_salt bytea, history_hash bytea,
                                                     machine bytea) RETURNS void
LANGUAGE plpgsql VOLATILE SECURITY DEFINER
SET search_path = pg_catalog, @container@, pg_temp AS $$
BEGIN
    PERFORM @container@."_take_turn"();
    PERFORM @container@."_require_user_administrator"(area, op);
    IF NOT @container@."_exists"(op) THEN
        RAISE EXCEPTION 'the user was deleted by another station' USING ERRCODE = 'WD089';
    END IF;
    PERFORM @container@."_put_verifier"(op, salt, proof, upper_proof);
    PERFORM @container@."_record_password"(op, 2::smallint, history_salt, history_hash);
    PERFORM @container@."_account"(area, @container@."_session_login"(area), 13::smallint,
                                   machine, @container@."_bytes"('password reset: user ' || op));
END
$$;

-- When the lock of user `op`'s login ends (UTC seconds), 0 when it is not locked: for a
-- Supervisor of the area.
CREATE OR REPLACE FUNCTION @container@.lock_state(area smallint, op smallint) RETURNS bigint
LANGUAGE plpgsql VOLATILE SECURITY DEFINER
SET search_path = pg_catalog, @container@, pg_temp AS $$
DECLARE
    ends bigint;
BEGIN
    IF @container@."_administrator"(area) IS NULL THEN
        PERFORM @container@."_deny"('no Supervisor''s session of area ' || area);
    END IF;
    ends := @container@."_locked_until"(op);
    RETURN CASE WHEN ends > @container@."_now"() THEN ends ELSE 0 END;
END
$$;

-- The user form's unlock of user `op`: his count of failed logins goes.
CREATE OR REPLACE FUNCTION @container@.unlock_user(area smallint, op smallint, machine bytea)
RETURNS void
LANGUAGE plpgsql VOLATILE SECURITY DEFINER
SET search_path = pg_catalog, @container@, pg_temp AS $$
BEGIN
    PERFORM @container@."_take_turn"();
    PERFORM @container@."_require_user_administrator"(area, op);
    DELETE FROM @container@.loginfail f WHERE f."WHO" = @container@."_count_row"(op, NULL);
    PERFORM @container@."_account"(area, @container@."_session_login"(area), 11::smallint,
                                   machine, @container@."_bytes"('unlocked: user ' || op));
END
$$;

-- The policy window's save: the whole set's rules (`whole`; a Supervisor of every area with
-- users) and the area's audit settings (`of_area`; a Supervisor of the area).
CREATE OR REPLACE FUNCTION @container@.save_policy(area smallint, whole boolean,
    lock_failures smallint, lock_window smallint, lock_minutes smallint, min_length smallint,
    classes smallint, not_login smallint, history smallint, max_length smallint,
    expiry_days smallint, warn_days smallint, first_change smallint, of_area boolean,
    account smallint, events smallint, activity smallint) RETURNS void
LANGUAGE plpgsql VOLATILE SECURITY DEFINER
SET search_path = pg_catalog, @container@, pg_temp AS $$
DECLARE
    supervisor smallint;
BEGIN
    PERFORM @container@."_take_turn"();
    supervisor := @container@."_require_administrator"(area);
    IF whole AND NOT @container@."_supervises_every_area_with_users"(supervisor) THEN
        PERFORM @container@."_deny"('the whole set''s rules need a Supervisor of every area');
    END IF;
    IF NOT EXISTS (SELECT 1 FROM @container@.policy p WHERE p."AREA" = 0) THEN
        INSERT INTO @container@.policy("AREA", "LOCKFAILURES", "LOCKWINDOW", "LOCKMINUTES",
            "MINLENGTH", "CLASSES", "NOTLOGIN", "HISTORY", "MAXLENGTH", "EXPIRYDAYS", "WARNDAYS",
            "FIRSTCHANGE", "ACCOUNTAUDIT", "EVENTSAUDIT", "ACTIVITYAUDIT", "HASHKEY")
        VALUES (0, 0, 0, 0, 0, 0, 0, 0, 12, 0, 0, 0, 0, 0, 0, @container@."_fit"(''::bytea, 32));
    END IF;
    IF whole THEN
        UPDATE @container@.policy p
        SET "LOCKFAILURES" = lock_failures, "LOCKWINDOW" = lock_window,
            "LOCKMINUTES" = lock_minutes, "MINLENGTH" = min_length, "CLASSES" = classes,
            "NOTLOGIN" = not_login, "HISTORY" = history, "MAXLENGTH" = max_length,
            "EXPIRYDAYS" = expiry_days, "WARNDAYS" = warn_days, "FIRSTCHANGE" = first_change,
            "_revision" = p."_revision" + 1
        WHERE p."AREA" = 0;
    END IF;
    IF of_area AND area <> 0 THEN
        IF EXISTS (SELECT 1 FROM @container@.policy p WHERE p."AREA" = area) THEN
            UPDATE @container@.policy p
            SET "ACCOUNTAUDIT" = account, "EVENTSAUDIT" = events, "ACTIVITYAUDIT" = activity,
                "_revision" = p."_revision" + 1
            WHERE p."AREA" = area;
        ELSE
            INSERT INTO @container@.policy("AREA", "LOCKFAILURES", "LOCKWINDOW", "LOCKMINUTES",
                "MINLENGTH", "CLASSES", "NOTLOGIN", "HISTORY", "MAXLENGTH", "EXPIRYDAYS",
                "WARNDAYS", "FIRSTCHANGE", "ACCOUNTAUDIT", "EVENTSAUDIT", "ACTIVITYAUDIT",
                "HASHKEY")
            VALUES (area, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, account, events, activity,
                    @container@."_fit"(''::bytea, 32));
        END IF;
    END IF;
END
$$;

-- WriteAudit from a station: an entry in the name of this connection's session of the area
-- (blank without one), by the server's clock. Stations write the entries of access decisions
-- and of windows (4, 5, 6), of refused tickets (7) and of policy changes (17); the account
-- audit's entries are the server's own.
CREATE OR REPLACE FUNCTION @container@.audit(area smallint, win smallint, action smallint,
                                            machine bytea, description bytea) RETURNS void
LANGUAGE plpgsql VOLATILE SECURITY DEFINER
SET search_path = pg_catalog, @container@, pg_temp AS $$
BEGIN
    IF action NOT IN (4, 5, 6, 7, 17) THEN
        PERFORM @container@."_deny"('action ' || action || ' is written by the server');
    END IF;
    PERFORM @container@."_write_audit"(@container@."_session_login"(area), area, win, action,
                                       machine, description);
END
$$;

-- The audit trail for a Supervisor of `area`: the entries of every area he is a Supervisor of,
-- in the order of their time.
CREATE OR REPLACE FUNCTION @container@.audit_trail(area smallint)
RETURNS TABLE(operator_code bytea, application smallint, window_number smallint,
              action smallint, entry_date integer, entry_time integer, machine bytea,
              description bytea)
LANGUAGE plpgsql VOLATILE SECURITY DEFINER
SET search_path = pg_catalog, @container@, pg_temp AS $$
DECLARE
    supervisor smallint := @container@."_administrator"(area);
BEGIN
    IF supervisor IS NULL THEN
        PERFORM @container@."_deny"('no Supervisor''s session of area ' || area);
    END IF;
    RETURN QUERY SELECT l."OPERATORCODE", l."APPLICATION", l."WINDOWNUMBER", l."ACTION",
                        l."DATE", l."TIME", l."MACHINENAME", l."DESCRIPTION"
    FROM @container@.log l
    WHERE @container@."_level"(l."APPLICATION", supervisor) = 3
    ORDER BY l."DATE", l."TIME", l."_recno";
END
$$;

-- Removes the tickets that expired by `now_seconds`.
CREATE OR REPLACE FUNCTION @container@."_remove_expired_tickets"(now_seconds bigint)
RETURNS void
LANGUAGE sql VOLATILE SET search_path = pg_catalog, @container@, pg_temp AS $$
    DELETE FROM @container@.autologin t
    WHERE @container@."_instant"(t."DATE", t."TIME") <= now_seconds
$$;

-- WD_RUN: records a ticket (its keyed hash, made by the station) for the operator of this
-- connection's session of the area, for `lifetime` seconds. False without a session.
CREATE OR REPLACE FUNCTION @container@.issue_ticket(area smallint, hash bytea, lifetime integer)
RETURNS boolean
LANGUAGE plpgsql VOLATILE SECURITY DEFINER
SET search_path = pg_catalog, @container@, pg_temp AS $$
DECLARE
    own @container@."_sessions" := @container@."_session"(area);
    now_seconds bigint;
BEGIN
    IF own."OPERATOR" IS NULL OR own."SETUP" THEN
        RETURN false;
    END IF;
    PERFORM @container@."_take_turn"();
    now_seconds := @container@."_now"();
    PERFORM @container@."_remove_expired_tickets"(now_seconds);
    INSERT INTO @container@.autologin("HASH", "OPERATOR", "DATE", "TIME")
    VALUES (@container@."_fit"(hash, 32), own."OPERATOR",
            @container@."_day"(now_seconds + greatest(lifetime, 1)),
            @container@."_hundredths"(now_seconds + greatest(lifetime, 1)));
    RETURN true;
END
$$;

-- Counts one failed redemption in the row `who` of the ticket failures, of which `most` within
-- a minute refuse redemptions for the next minute; true when this one began a refusal.
CREATE OR REPLACE FUNCTION @container@."_count_ticket_failure"(who bytea, most integer,
                                                              now_seconds bigint)
RETURNS boolean
LANGUAGE plpgsql VOLATILE SET search_path = pg_catalog, @container@, pg_temp AS $$
DECLARE
    counted record;
    failed integer := 0;
    since bigint := now_seconds;
    blocked bigint := 0;
    began boolean := false;
BEGIN
    SELECT * INTO counted FROM @container@.autologinfail f WHERE f."WHO" = who FOR UPDATE;
    IF FOUND THEN
        failed := counted."FAILURES";
        since := @container@."_instant"(counted."SINCEDATE", counted."SINCETIME");
        blocked := @container@."_instant"(counted."BLOCKDATE", counted."BLOCKTIME");
    END IF;
    IF counted IS NULL OR now_seconds - since >= 60 THEN
        since := now_seconds;
        failed := 0;
    END IF;
    failed := failed + 1;
    IF failed >= most AND blocked <= now_seconds THEN
        blocked := now_seconds + 60;
        since := now_seconds + 60;
        failed := 0;
        began := true;
    END IF;
    DELETE FROM @container@.autologinfail f WHERE f."WHO" = who;
    INSERT INTO @container@.autologinfail("WHO", "SINCEDATE", "SINCETIME", "FAILURES",
                                          "BLOCKDATE", "BLOCKTIME")
    VALUES (who, @container@."_day"(since), @container@."_hundredths"(since), failed,
            @container@."_day"(blocked), @container@."_hundredths"(blocked));
    RETURN began;
END
$$;

-- The automatic login: redeems the ticket whose keyed hash is `hash` (it goes) and logs its
-- operator in, whose level still decides. `who` is the station's row of the failures (its user
-- and machine). The answer as log_in's (1 also while redemptions are refused), the session's
-- secret, and whether this failure began the refusal of the user's or of everyone's
-- redemptions.
CREATE OR REPLACE FUNCTION @container@.redeem_ticket(area smallint, hash bytea, who bytea,
                                                    machine bytea)
RETURNS TABLE(answer smallint, answer_operator smallint, answer_level integer,
              answer_secret bytea, own_block boolean, set_block boolean)
LANGUAGE plpgsql VOLATILE SECURITY DEFINER
SET search_path = pg_catalog, @container@, pg_temp AS $$
DECLARE
    now_seconds bigint;
    everyone bytea := @container@."_fit"('*'::bytea, 32);
    mine bytea := @container@."_fit"(who, 32);
    op smallint;
    level integer;
    made bytea;
    own_began boolean := false;
    all_began boolean := false;
BEGIN
    PERFORM @container@."_take_turn"();
    now_seconds := @container@."_now"();
    IF EXISTS (SELECT 1 FROM @container@.autologinfail f
               WHERE f."WHO" IN (mine, everyone)
                 AND @container@."_instant"(f."BLOCKDATE", f."BLOCKTIME") > now_seconds) THEN
        RETURN QUERY SELECT 1::smallint, 0::smallint, 0, NULL::bytea, false, false;
        RETURN;
    END IF;
    PERFORM @container@."_remove_expired_tickets"(now_seconds);
    DELETE FROM @container@.autologin t WHERE t."HASH" = @container@."_fit"(hash, 32)
    RETURNING t."OPERATOR" INTO op;
    IF op IS NULL THEN
        own_began := @container@."_count_ticket_failure"(mine, 10, now_seconds);
        all_began := @container@."_count_ticket_failure"(everyone, 100, now_seconds);
        RETURN QUERY SELECT 1::smallint, 0::smallint, 0, NULL::bytea, own_began, all_began;
        RETURN;
    END IF;
    IF NOT @container@."_exists"(op) THEN
        RETURN QUERY SELECT 1::smallint, 0::smallint, 0, NULL::bytea, false, false;
        RETURN;
    END IF;
    level := @container@."_access_value"(area, op, 0::smallint);
    IF level = 0 THEN
        PERFORM @container@."_close_session"(area);
        RETURN QUERY SELECT 3::smallint, op, 0, NULL::bytea, false, false;
        RETURN;
    END IF;
    made := @container@."_open_session"(area, op);
    PERFORM @container@."_account"(area, @container@."_plain_login"(op), 8::smallint, machine,
                                   @container@."_bytes"('login: user ' || op));
    RETURN QUERY SELECT 0::smallint, op, level, made, false, false;
END
$$;

-- --- Who may do what -----------------------------------------------------------------------

-- Only the owner creates in the schema; the stations use it, read what is not secret and run
-- the functions above that have no leading underscore.
REVOKE ALL ON SCHEMA @container@ FROM PUBLIC;
GRANT USAGE ON SCHEMA @container@ TO @station@;
REVOKE ALL ON ALL TABLES IN SCHEMA @container@ FROM PUBLIC;
REVOKE ALL ON ALL SEQUENCES IN SCHEMA @container@ FROM PUBLIC;
GRANT SELECT ON @container@.ope, @container@.access, @container@.sna, @container@."_changes"
    TO @station@;
-- The policy without the key that hashes typed logins.
GRANT SELECT ("_recno", "AREA", "LOCKFAILURES", "LOCKWINDOW", "LOCKMINUTES", "MINLENGTH",
              "CLASSES", "NOTLOGIN", "HISTORY", "MAXLENGTH", "EXPIRYDAYS", "WARNDAYS",
              "FIRSTCHANGE", "ACCOUNTAUDIT", "EVENTSAUDIT", "ACTIVITYAUDIT", "_revision")
    ON @container@.policy TO @station@;
REVOKE ALL ON ALL FUNCTIONS IN SCHEMA @container@ FROM PUBLIC;
GRANT EXECUTE ON FUNCTION
    @container@.protection_info(), @container@.login_salt(smallint, bytea),
    @container@.log_in(smallint, smallint, bytea, bytea, boolean, bytea, bytea, bytea, boolean,
                       bytea),
    @container@.restore_session(smallint, bytea), @container@.resume_session(smallint, bytea),
    @container@.log_out(smallint), @container@.session_salt(smallint),
    @container@.check_password(smallint, bytea, boolean), @container@.history_salts(smallint),
    @container@.change_password(smallint, bytea, bytea, bytea, bytea, bytea, bytea, bytea,
                                boolean, bytea),
    @container@.password_state(smallint, boolean),
    @container@.register_name(smallint, bytea, boolean),
    @container@.access_value(smallint, smallint, smallint),
    @container@.set_access(smallint, smallint, smallint, integer),
    @container@.copy_access(smallint, smallint, smallint),
    @container@.pin_matches(smallint, integer),
    @container@.add_user(smallint, bytea, bytea, bytea, bytea, bytea, bytea, bytea, bytea, bytea),
    @container@.change_user(smallint, smallint, bytea, bytea, bytea, bytea, bytea, bytea, bytea),
    @container@.delete_user(smallint, smallint, bytea),
    @container@.reset_password(smallint, smallint, bytea, bytea, bytea, bytea, bytea, bytea),
    @container@.lock_state(smallint, smallint), @container@.unlock_user(smallint, smallint, bytea),
    @container@.save_policy(smallint, boolean, smallint, smallint, smallint, smallint, smallint,
                            smallint, smallint, smallint, smallint, smallint, smallint, boolean,
                            smallint, smallint, smallint),
    @container@.audit(smallint, smallint, smallint, bytea, bytea),
    @container@.audit_trail(smallint),
    @container@.issue_ticket(smallint, bytea, integer),
    @container@.redeem_ticket(smallint, bytea, bytea, bytea)
TO @station@;

-- The PIN's record sits among the rights: the stations see every record but it.
ALTER TABLE @container@.access ENABLE ROW LEVEL SECURITY;
DROP POLICY IF EXISTS stations_see_no_pin ON @container@.access;
CREATE POLICY stations_see_no_pin ON @container@.access FOR SELECT TO @station@
    USING ("OPERATOR" <> -1);

// Calls native methods of several classes of the Java API through javaferry, as a Java program
// would, and prints one "name=value" line per answer for the test to compare.
import com.velmora.lumarc.lmjni.CPUCount;
import com.velmora.lumarc.lmjni.LMEntity;
import com.velmora.lumarc.lmjni.LMFolder;
import com.velmora.lumarc.lmjni.LMLumarc;
import com.velmora.lumarc.lmjni.LMResultSet;
import com.velmora.lumarc.lmjni.LMSession;
import java.io.FileDescriptor;
import java.io.FileOutputStream;
import java.io.PrintStream;
import java.nio.charset.StandardCharsets;
import java.util.Arrays;

public class JniBridgeCheck {
    public static void main(String[] args) {
        // UTF-8 whatever the locale, so that text beyond ASCII reaches the test intact.
        PrintStream out =
            new PrintStream(new FileOutputStream(FileDescriptor.out), true, StandardCharsets.UTF_8);
        out.println("getCPUCount=" + CPUCount.getCPUCount());

        LMLumarc lumarc = new LMLumarc();
        out.println("IsUnix=" + lumarc.IsUnix());
        out.println("IsWindows=" + lumarc.IsWindows());
        String text = "h\u00e9llo \ud83c\udf0d";
        String echoed = lumarc.EchoString(text);
        out.println("EchoString=" + echoed);
        out.println("EchoString keeps the text=" +
                    echoed.equals("LMLumarc.EchoString(\"" + text + "\")"));

        LMSession session = new LMSession();
        out.println("GetUserLoginName=" + session.GetUserLoginName());
        out.println("HasValue=" + session.HasValue("x"));
        out.println("GetWorkSpace is the session=" + (session.GetWorkSpace() == session));
        session.SetNameValue("name", "value");
        session.realDetach();
        out.println("void methods returned=true");

        out.println("MoveAbsolute=" + new LMResultSet().MoveAbsolute(41));
        Object[] names = new LMFolder().GetChildNames(7L, true, -3L);
        out.println("GetChildNames=" + Arrays.toString(names));
        out.println("AddFieldValues=" +
                    new LMEntity().AddFieldValues("Owner", new String[] {"ann", "bob"}, false));
    }
}

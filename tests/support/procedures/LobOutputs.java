// Procedures whose outputs are LOB values, for the tests of CALL statements on Derby.
import java.sql.Clob;
import java.sql.Connection;
import java.sql.DriverManager;
import java.sql.SQLException;

public final class LobOutputs {
  private LobOutputs() {}

  // The text, so many times over, as a CLOB output; NULL for a NULL text.
  public static void repeated(String text, int times, Clob[] out) throws SQLException {
    if (text == null) {
      out[0] = null;
      return;
    }
    Connection connection = DriverManager.getConnection("jdbc:default:connection");
    Clob clob = connection.createClob();
    clob.setString(1, text.repeat(times));
    out[0] = clob;
  }
}
